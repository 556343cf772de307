// The file system with Windows path semantics over a Wine-style drive map. Every operation of
// the system goes through the one TFileSystem in force, so that tests can put a double in its
// place (see testing/fault_file_system.h):
//
//     if (platform::FileExists("C:\\Data\\TlyData.z01"))
//     platform::DeleteFile("C:\\Data\\TlyData.z01"); for (const platform::TSearchRec& found :
//     platform::FindFiles("C:\\Data\\*.dat", platform::faAnyFile)) ...
//
// Names are found without regard to letter case, the exact name first; a new file takes the case
// of an existing file of the same name. Host names that Windows cannot hold appear in the
// reversible form of host_names.h. Paths through symbolic links work like any other path.
// Network paths (\\server\share) have no mapping and behave as missing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace platform {

// File attributes as the framework reports them.
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeID = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;
constexpr uint32_t faAnyFile = 0x3F;
// Only in listings: the folder entry is a symbolic link (a reparse point, as Windows says).
constexpr uint32_t faSymLink = 0x400;

// One entry found by FindFiles.
struct TSearchRec {
    std::string Name;  // the name alone, without its folder
    uint32_t Attr = 0;
    int32_t Time = -1;  // last write as a DOS date-time, -1 when it has none
    int64_t Size = 0;
};

// What a listing found, and what it could not look at.
struct TFolderListing {
    std::vector<TSearchRec> Entries;
    // The folder is there but could not be read: its entries are unknown.
    bool Unreadable = false;
    // Names matching the pattern whose entries could not be examined: a link whose target is
    // missing or out of reach, an entry that the folder's permissions hide.
    std::vector<std::string> Unexamined;
};

// What tells two names of one file apart from two files: the device and the file's number on it.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Index = 0;
    bool operator==(const TFileIdentity&) const = default;
};

class TFileSystem {
public:
    virtual ~TFileSystem() = default;

    // Bracket one operation of the engine (a collection, an update pass; pairs nest, see
    // TFileSystemOperation). Until the outermost one ends, the file system may keep what it
    // learns about the disk (the drive map, the current folder, the temporary folder and the
    // names in each folder) and answer from it, so that every folder is looked through once
    // rather than once per file. Its own creating, renaming and deleting keep what it holds
    // true; a name that another program takes away or gives another case meanwhile may be
    // seen late (never on a removable drive, whose disk may change), and a change of the
    // current folder is not seen. Contents, sizes, times and attributes are always read
    // afresh.
    virtual void BeginOperation() {}
    virtual void EndOperation() {}

    // A file (or a link to one) exists; folders do not count.
    virtual bool FileExists(const std::string& name) = 0;
    virtual bool DirectoryExists(const std::string& name) = 0;
    // Fails for a read-only file and for a file that is open, as on Windows.
    virtual bool DeleteFile(const std::string& name) = 0;
    // Replaces an existing newName atomically; fails while either file is open.
    virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
    virtual bool CreateDir(const std::string& name) = 0;
    virtual bool RemoveDir(const std::string& name) = 0;
    // Attributes: faDirectory for a folder; faArchive for a file, plus faReadOnly when its owner
    // may not write it and faHidden when its name begins with "."; -1 when nothing is there.
    virtual int32_t FileGetAttr(const std::string& name) = 0;
    // Applies faReadOnly (set or cleared); the other bits have no host meaning.
    virtual bool FileSetAttr(const std::string& name, uint32_t attr) = 0;
    // The last-write time of a file or folder as a DOS date-time (time in the low word), in
    // local time, a time outside 1980..2107 clamped to that range; -1 when nothing is there.
    virtual int32_t FileAge(const std::string& name) = 0;
    // The entries of the pattern's folder whose names match its last component ("*" and "?",
    // without regard to case; "*.*" matches every name), sorted without regard to case. Entries
    // with faHidden, faSysFile or faDirectory are left out unless attr asks for them; "." and
    // ".." are never listed, nor FIFOs, devices and sockets. A link to a file is that file; a
    // link to a folder is that folder, with faSymLink. A missing folder lists nothing.
    virtual TFolderListing ListFolder(const std::string& pattern, uint32_t attr) = 0;
    // ListFolder's folders alone (as Windows' FindExSearchLimitToDirectories): the files are
    // not looked at, so that a folder of many files is listed for its subfolders cheaply.
    virtual TFolderListing ListSubfolders(const std::string& pattern, uint32_t attr);
    // The entries of ListFolder alone.
    std::vector<TSearchRec> FindFiles(const std::string& pattern, uint32_t attr) {
        return ListFolder(pattern, attr).Entries;
    }
    // The name of the file that name reaches when name is a symbolic link (on the drive that
    // holds the link's target); name itself otherwise, or when no drive holds the target.
    virtual std::string ResolveLink(const std::string& name) = 0;
    // The identity of the file or folder that name reaches (through links), or nothing.
    virtual std::optional<TFileIdentity> FileIdentity(const std::string& name) = 0;
    // Opens a file with a file mode (stream.h); raises EFOpenError or EFCreateError.
    virtual std::unique_ptr<TFileStream> OpenFile(const std::string& name, uint16_t mode) = 0;
    // Creates a new empty file prefix + unique characters + ".tmp" in folder (mode 0600) and
    // answers its name; raises EFCreateError when it cannot.
    virtual std::string CreateTempFile(const std::string& folder, const std::string& prefix) = 0;
    // The same in the folder of `model`, with the permissions (and, where the caller may give
    // them, the owner) that model has, or those of any new file when it does not exist: a file
    // that is to take model's place. Raises EFCreateError with the system's reason.
    virtual std::string CreateTempFileLike(const std::string& model, const std::string& prefix) = 0;
    // The system's temporary folder as a Windows path ending in "\", found as Wine's programs
    // find it (temp_folder.h).
    virtual std::string TempFolder() = 0;
    // Bytes available to the caller on the file system that holds path (a drive's root "C:\",
    // a folder, or a file that need not exist yet: its nearest existing folder counts); -1 when
    // unknown.
    virtual int64_t DiskFree(const std::string& path) = 0;
    // A: and B:, and drives that the Wine registry marks as "floppy" or "cdrom".
    virtual bool IsRemovableDrive(const std::string& drive) = 0;
    virtual std::string VolumeLabel(const std::string& drive) = 0;
    virtual bool SetVolumeLabel(const std::string& drive, const std::string& label) = 0;
    // The process's current folder, named on the drive that holds it.
    virtual std::string CurrentDir() = 0;
    // Writes a folder's entries (after a rename into it) to the disk.
    virtual bool SyncFolder(const std::string& name) = 0;
    // The host path that a Windows name stands for, or nothing when no drive maps it.
    virtual std::optional<std::string> HostPath(const std::string& name) = 0;
    // The Windows name of a host path, or nothing when no drive holds it.
    virtual std::optional<std::string> WindowsPath(const std::string& hostPath) = 0;
};

// The file system in force: the host's unless a test has put another in place.
TFileSystem& FileSystem();

// Puts fileSystem in force until the object is destroyed (for tests).
class TScopedFileSystem {
public:
    explicit TScopedFileSystem(TFileSystem& fileSystem);
    ~TScopedFileSystem();
    TScopedFileSystem(const TScopedFileSystem&) = delete;
    TScopedFileSystem& operator=(const TScopedFileSystem&) = delete;

private:
    TFileSystem* FPrevious;
};

// Brackets an operation of the file system in force (BeginOperation / EndOperation) for as long
// as it lives:
//
//     platform::TFileSystemOperation operation;   // every folder is read once from here on
//     for (...) platform::FileExists(...);
class TFileSystemOperation {
public:
    TFileSystemOperation() : FFileSystem(FileSystem()) { FFileSystem.BeginOperation(); }
    ~TFileSystemOperation() { FFileSystem.EndOperation(); }
    TFileSystemOperation(const TFileSystemOperation&) = delete;
    TFileSystemOperation& operator=(const TFileSystemOperation&) = delete;

private:
    TFileSystem& FFileSystem;
};

// The host implementation.
std::unique_ptr<TFileSystem> MakeHostFileSystem();

// Shorthands for the operations of the file system in force, named as the framework names them.
inline bool FileExists(const std::string& name) {
    return FileSystem().FileExists(name);
}
inline bool DirectoryExists(const std::string& name) {
    return FileSystem().DirectoryExists(name);
}
inline bool DeleteFile(const std::string& name) {
    return FileSystem().DeleteFile(name);
}
inline bool RenameFile(const std::string& oldName, const std::string& newName) {
    return FileSystem().RenameFile(oldName, newName);
}
inline bool CreateDir(const std::string& name) {
    return FileSystem().CreateDir(name);
}
inline bool RemoveDir(const std::string& name) {
    return FileSystem().RemoveDir(name);
}
inline int32_t FileGetAttr(const std::string& name) {
    return FileSystem().FileGetAttr(name);
}
inline bool FileSetAttr(const std::string& name, uint32_t attr) {
    return FileSystem().FileSetAttr(name, attr);
}
inline int32_t FileAge(const std::string& name) {
    return FileSystem().FileAge(name);
}
inline std::vector<TSearchRec> FindFiles(const std::string& pattern, uint32_t attr) {
    return FileSystem().FindFiles(pattern, attr);
}
inline std::string GetCurrentDir() {
    return FileSystem().CurrentDir();
}
inline std::string GetTempFolder() {
    return FileSystem().TempFolder();
}
inline int64_t DiskFree(const std::string& path) {
    return FileSystem().DiskFree(path);
}

// The full path of name read in the current folder ("." and ".." resolved).
std::string ExpandFileName(const std::string& name);

// A time as a local DOS date-time, clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
int32_t DateTimeToFileDate(int64_t unixSeconds);
// The current local date and time as a DOS date-time.
int32_t CurrentFileDate();

}  // namespace platform
