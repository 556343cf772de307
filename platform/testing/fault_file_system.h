// A file system for tests that passes every call to another one (the host's by default) and
// can make chosen operations fail: a full disk, a write that fails half way, a file that cannot
// be opened, a file that changes while it is read, a folder that cannot be read.
//
//     platform::testing::TFaultFileSystem faults;
//     platform::TScopedFileSystem scope(faults);
//     faults.SetDiskFree(65536);                 // every drive reports 64 KiB free
//     faults.FailWritesTo("*.z02", 1000);        // the volume takes 1000 bytes, then no more
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace platform::testing {

class TFaultFileSystem : public TFileSystem {
public:
    // Passes calls to inner, which must outlive this object.
    explicit TFaultFileSystem(TFileSystem& inner = FileSystem());

    // DiskFree answers `bytes` for every drive (nothing: the inner answer).
    void SetDiskFree(std::optional<int64_t> bytes) { FDiskFree = bytes; }
    // DiskFree answers `bytes` for paths inside `folder` (a Windows path), as if another file
    // system were mounted there; the innermost such folder counts.
    void SetDiskFreeIn(const std::string& folder, int64_t bytes);
    // Every file written takes from one budget of `bytes`; once it is spent, a write takes what
    // fits and then fails as on a full disk: EWriteError with ENOSPC (nothing: no limit).
    void SetWriteCapacity(std::optional<int64_t> bytes) { FWriteCapacity = bytes; }
    // Streams opened on names matching pattern accept `bytes` bytes in all, then fail to write
    // as on a full disk. A pattern with a "\" is a whole name; otherwise it is matched against
    // the file name part with "*" and "?".
    void FailWritesTo(const std::string& pattern, int64_t bytes) { FWriteLimits[pattern] = bytes; }
    // Streams opened on names matching pattern read `bytes` bytes in all, then raise EReadError
    // with the system error `error` (EIO: a bad sector).
    void FailReadsFrom(const std::string& pattern, int64_t bytes, int error);
    // Opening (or creating) a file matching pattern raises EFOpenError (EFCreateError) with the
    // system error `error` (EACCES: permission denied; ENOENT: the file has gone).
    void FailOpen(const std::string& pattern, int error);
    void FailOpen(const std::string& pattern) { FailOpen(pattern, EACCES); }
    // DeleteFile / RenameFile of a matching name (the old name) answers false.
    void FailDelete(const std::string& pattern) { FDeleteFailures.insert(pattern); }
    void FailRename(const std::string& pattern) { FRenameFailures.insert(pattern); }
    // Listing a folder whose name (a whole Windows name) matches cannot read it, as a folder
    // that the user may not read: nothing is listed and the listing says it is unreadable.
    void FailListing(const std::string& folder) { FListingFailures.insert(folder); }
    // Called before every read from a stream opened through this object, with the stream's
    // file name and position; the hook may change the file under the reader.
    void SetReadHook(std::function<void(const std::string& fileName, int64_t position)> hook) {
        FReadHook = std::move(hook);
    }
    // Undoes every injected fault.
    void Reset();

    // Streams opened through this object and not yet destroyed.
    int OpenStreamCount() const { return FOpenStreams; }

    void BeginOperation() override { FInner.BeginOperation(); }
    void EndOperation() override { FInner.EndOperation(); }
    bool FileExists(const std::string& name) override { return FInner.FileExists(name); }
    bool DirectoryExists(const std::string& name) override { return FInner.DirectoryExists(name); }
    bool DeleteFile(const std::string& name) override;
    bool RenameFile(const std::string& oldName, const std::string& newName) override;
    bool CreateDir(const std::string& name) override { return FInner.CreateDir(name); }
    bool RemoveDir(const std::string& name) override { return FInner.RemoveDir(name); }
    int32_t FileGetAttr(const std::string& name) override { return FInner.FileGetAttr(name); }
    bool FileSetAttr(const std::string& name, uint32_t attr) override {
        return FInner.FileSetAttr(name, attr);
    }
    int32_t FileAge(const std::string& name) override { return FInner.FileAge(name); }
    TFolderListing ListFolder(const std::string& pattern, uint32_t attr) override;
    std::string ResolveLink(const std::string& name) override { return FInner.ResolveLink(name); }
    TFolderListing ListSubfolders(const std::string& pattern, uint32_t attr) override;
    std::optional<TFileIdentity> FileIdentity(const std::string& name) override {
        return FInner.FileIdentity(name);
    }
    std::unique_ptr<TFileStream> OpenFile(const std::string& name, uint16_t mode) override;
    std::string CreateTempFile(const std::string& folder, const std::string& prefix) override {
        return FInner.CreateTempFile(folder, prefix);
    }
    std::string CreateTempFileLike(const std::string& model, const std::string& prefix) override;
    std::string TempFolder() override { return FInner.TempFolder(); }
    int64_t DiskFree(const std::string& path) override;
    bool IsRemovableDrive(const std::string& drive) override {
        return FInner.IsRemovableDrive(drive);
    }
    std::string VolumeLabel(const std::string& drive) override { return FInner.VolumeLabel(drive); }
    bool SetVolumeLabel(const std::string& drive, const std::string& label) override {
        return FInner.SetVolumeLabel(drive, label);
    }
    std::string CurrentDir() override { return FInner.CurrentDir(); }
    bool SyncFolder(const std::string& name) override { return FInner.SyncFolder(name); }
    std::optional<std::string> HostPath(const std::string& name) override {
        return FInner.HostPath(name);
    }
    std::optional<std::string> WindowsPath(const std::string& hostPath) override {
        return FInner.WindowsPath(hostPath);
    }

private:
    class TFaultStream;
    struct TReadFailure {
        int64_t Bytes;
        int Error;
    };
    friend class TFaultStream;

    bool Matches(const std::string& name, const std::string& pattern);
    // Whether listing the folder of pattern is to fail.
    bool ListingFails(const std::string& pattern);
    bool MatchesAny(const std::string& name, const std::set<std::string>& patterns);
    // How many of `count` bytes a stream of `name` that has written `written` may still write.
    int64_t WritableBytes(const std::string& name, int64_t written, int64_t count);
    // The read failure that applies to `name`, if any.
    const TReadFailure* ReadFailureOf(const std::string& name);

    TFileSystem& FInner;
    std::optional<int64_t> FDiskFree;
    std::map<std::string, int64_t> FDiskFreeIn;  // upper-cased folder with "\" -> bytes
    std::optional<int64_t> FWriteCapacity;
    std::map<std::string, int64_t> FWriteLimits;
    std::map<std::string, TReadFailure> FReadFailures;
    std::map<std::string, int> FOpenFailures;  // pattern -> errno
    std::set<std::string> FDeleteFailures;
    std::set<std::string> FRenameFailures;
    std::set<std::string> FListingFailures;
    std::function<void(const std::string&, int64_t)> FReadHook;
    int FOpenStreams = 0;
};

}  // namespace platform::testing
