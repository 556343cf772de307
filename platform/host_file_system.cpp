/*
 * Implements the file system on the host by turning each Windows name into a host path through the
 * drive mappings, after expanding relative names against the current folder. A TNameCache,
 * bracketed by BeginOperation and EndOperation, stores the drive mappings, the removable letters,
 * the current and temporary folders and folder listings. The methods that create or remove names
 * report them to it, and names on removable drives go to a cache that keeps nothing. Files open
 * through OpenHostFile so share modes apply, and delete and rename refuse a file that one of our
 * opens holds. Listings match the Windows form of each host name against the mask and sort without
 * regard to case.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/drive_map.h"
#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/host_file_stream.h"
#include "platform/host_lookup.h"
#include "platform/host_names.h"
#include "platform/name_cache.h"
#include "platform/registry.h"
#include "platform/temp_folder.h"
#include "platform/text.h"

namespace platform {

namespace {

// Whether name is a full path of a drive or a network path: one that the current folder does not
// change.
bool IsFullName(const std::string& name) {
    // Two leading separators, as in "\\server\share", make a network path.
    if (name.size() >= 2 && IsPathSeparator(name[0]) && IsPathSeparator(name[1])) return true;
    // "C:\x" is full, while "C:x" is not.
    return name.size() >= 3 && name[1] == DriveDelim && IsPathSeparator(name[2]);
}

// Folders get faDirectory and everything else faArchive. faReadOnly is added when the owner write
// bit is clear, and faHidden for a leading dot. ".profile" with mode 0444 gives faArchive |
// faReadOnly | faHidden.
uint32_t AttributesOf(const struct stat& st, const std::string& name) {
    uint32_t attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
    if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
    if (!name.empty() && name[0] == '.') attr |= faHidden;
    return attr;
}

// "/a/b" gives "b", and a name without a slash comes back whole.
std::string BaseName(const std::string& hostPath) {
    size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

class THostFileSystem : public TFileSystem {
public:
    void BeginOperation() override { FNames.Begin(); }
    void EndOperation() override { FNames.End(); }

    // stat follows links, so a link to a regular file counts as a file.
    bool FileExists(const std::string& name) override {
        struct stat st {};
        return StatOf(name, st) && S_ISREG(st.st_mode);
    }

    bool DirectoryExists(const std::string& name) override {
        struct stat st {};
        return StatOf(name, st) && S_ISDIR(st.st_mode);
    }

    bool DeleteFile(const std::string& name) override {
        if (name.empty()) return false;  // not the current folder, which "" would resolve to
        auto host = HostOf(name);
        struct stat st {};
        // lstat looks at a link itself, so a link is deleted rather than its target. Folders are
        // refused.
        if (!host || lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
        // A read-only file, or one an open of ours holds, is kept. A link skips both checks.
        if (!S_ISLNK(st.st_mode) && ((st.st_mode & S_IWUSR) == 0 || IsHostFileOpen(*host)))
            return false;
        if (unlink(host->c_str()) != 0) return false;
        FNames.Removed(*host);
        return true;
    }

    bool RenameFile(const std::string& oldName, const std::string& newName) override {
        if (oldName.empty() || newName.empty()) return false;  // "" resolves to the current folder
        auto from = HostOf(oldName);
        auto to = HostOf(newName);
        struct stat st {};
        if (!from || !to || lstat(from->c_str(), &st) != 0) return false;
        // Both names must be free of opens. Renaming a name onto itself checks it only once.
        if (IsHostFileOpen(*from) || (*from != *to && IsHostFileOpen(*to))) return false;
        if (rename(from->c_str(), to->c_str()) != 0) return false;
        FNames.Removed(*from);
        FNames.Added(*to);
        return true;
    }

    bool CreateDir(const std::string& name) override {
        auto host = HostOf(name);
        // The mode is 0777 less the umask, and parents must already exist.
        if (!host || mkdir(host->c_str(), 0777) != 0) return false;
        FNames.Added(*host);
        return true;
    }

    bool RemoveDir(const std::string& name) override {
        auto host = HostOf(name);
        // rmdir removes only an empty folder.
        if (!host || rmdir(host->c_str()) != 0) return false;
        FNames.Removed(*host);
        return true;
    }

    int32_t FileGetAttr(const std::string& name) override {
        auto host = HostOf(name);
        struct stat st {};
        // Follows links. A missing entry, or one that is neither a file nor a folder (such as a
        // device), gives -1.
        if (!host || stat(host->c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            return -1;
        return static_cast<int32_t>(AttributesOf(st, BaseName(*host)));
    }

    bool FileSetAttr(const std::string& name, uint32_t attr) override {
        auto host = HostOf(name);
        struct stat st {};
        if (!host || stat(host->c_str(), &st) != 0) return false;
        mode_t mode = st.st_mode & 07777;
        // Only faReadOnly has any effect. Setting it clears all three write bits, while clearing
        // it adds only the owner's. Mode 0664 becomes 0444, and then 0644. The special bits above
        // 0777 are kept.
        mode = (attr & faReadOnly) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
        return chmod(host->c_str(), mode) == 0;
    }

    int32_t FileAge(const std::string& name) override {
        struct stat st {};
        if (!StatOf(name, st) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return -1;
        // Last modification time, in whole seconds.
        return DateTimeToFileDate(st.st_mtim.tv_sec);
    }

    TFolderListing ListFolder(const std::string& pattern, uint32_t attr) override {
        return List(pattern, attr, false);
    }

    TFolderListing ListSubfolders(const std::string& pattern, uint32_t attr) override {
        return List(pattern, attr, true);
    }

    // The listing of ListFolder; with foldersOnly the entries that the folder marks as plain
    // files are passed over without a look, and every file is left out.
    TFolderListing List(const std::string& pattern, uint32_t attr, bool foldersOnly) {
        // The pattern splits into folder and mask, and no folder means the current one. The
        // trailing delimiter is removed so HostOf resolves the folder itself.
        TFolderListing listing;
        std::string folder = ExtractFilePath(pattern);
        std::string mask = ExtractFileName(pattern);
        const std::string full =
            ExcludeTrailingPathDelimiter(ExpandFileName(folder.empty() ? "." : folder));
        auto host = HostOf(full);
        if (!host) return listing;
        DIR* dir = opendir(host->c_str());
        if (dir == nullptr) {
            // A missing folder holds nothing; one that is there but cannot be read says so.
            listing.Unreadable = errno != ENOENT && errno != ENOTDIR;
            return listing;
        }
        TNameCache& names = NamesFor(full);
        // While the cache is active, every entry's host name is gathered, matching or not, so the
        // cache gets the folder's full contents.
        const bool keepNames = names.Active();
        std::vector<std::string> hostNames;
        while (dirent* entry = readdir(dir)) {
            std::string hostName = entry->d_name;
            if (hostName == "." || hostName == "..") continue;
            if (keepNames) hostNames.push_back(hostName);
            // An entry that d_type marks as a plain file is passed over without a stat. Links and
            // unknown types are still examined, and the files among them are removed after the
            // loop.
            if (foldersOnly && entry->d_type == DT_REG) continue;
            // The mask is matched against the name a caller will see, not against the host name.
            std::string name = WindowsFormOfHostName(hostName);
            if (!MatchesSearchPattern(name, mask)) continue;
            // dirfd lets AddEntry stat each entry relative to the open folder.
            AddEntry(dirfd(dir), hostName, name, entry->d_type, attr, listing);
        }
        closedir(dir);
        if (keepNames) names.SetListing(*host, std::move(hostNames));
        if (foldersOnly) {
            std::erase_if(listing.Entries,
                          [](const TSearchRec& entry) { return (entry.Attr & faDirectory) == 0; });
        }
        SortByName(listing.Entries);
        std::sort(listing.Unexamined.begin(), listing.Unexamined.end());
        return listing;
    }

    std::string ResolveLink(const std::string& name) override {
        auto host = HostOf(name);
        struct stat st {};
        // Only a name that is itself a link is resolved; anything else comes back as given.
        if (!host || lstat(host->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
        char* real = realpath(host->c_str(), nullptr);
        if (real == nullptr) return name;
        const std::string target(real);
        free(real);
        // realpath follows every link in the chain. A target that no drive holds gives name back.
        return WindowsPath(target).value_or(name);
    }

    std::optional<TFileIdentity> FileIdentity(const std::string& name) override {
        struct stat st {};
        if (!StatOf(name, st)) return std::nullopt;
        // Device and inode are taken after following links, so two names of one file, by hard or
        // symbolic link, give equal identities.
        return TFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }

    std::unique_ptr<TFileStream> OpenFile(const std::string& name, uint16_t mode) override {
        auto host = HostOf(name);
        // A network path or an unmapped drive is reported as a missing path.
        if (!host) {
            std::string reason = "The system cannot find the path specified";
            if (mode == fmCreate)
                throw EFCreateError(Format("Cannot create file \"%s\". %s", {name, reason}));
            throw EFOpenError(Format("Cannot open file \"%s\". %s", {name, reason}));
        }
        std::unique_ptr<TFileStream> stream = OpenHostFile(name, *host, mode);
        // Reached only after OpenHostFile succeeds, and only a create reports a new name.
        if (mode == fmCreate) FNames.Added(*host);
        return stream;
    }

    std::string CreateTempFile(const std::string& folder, const std::string& prefix) override {
        // With 0600, only the owner may use the new file.
        return CreateUnique(folder, prefix, 0600, nullptr);
    }

    std::string CreateTempFileLike(const std::string& model, const std::string& prefix) override {
        auto host = HostOf(model);
        struct stat st {};
        // The new file goes in the model's folder. An existing regular model gives its permissions
        // and owner; otherwise the file gets 0666 less the umask.
        const bool modelExists = host && stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
        return CreateUnique(ExtractFilePath(ExpandFileName(model)), prefix, 0666,
                            modelExists ? &st : nullptr);
    }

    std::string TempFolder() override {
        // Found in the registry hive: read once per operation.
        if (auto cached = FNames.TempFolder()) return *cached;
        std::string folder = WineTempFolder(*this);
        FNames.SetTempFolder(folder);
        return folder;
    }

    int64_t DiskFree(const std::string& path) override {
        const std::string full = ExpandFileName(path);
        auto root = HostOf(IncludeTrailingPathDelimiter(ExtractFileDrive(full)));
        auto host = HostOf(full);
        struct statvfs st {};
        // A file to be made does not exist yet: the nearest folder that does holds it, and may
        // be another file system than the drive's root.
        while (host && statvfs(host->c_str(), &st) != 0) {
            // The walk gives -1 once it reaches the drive root or "/" without success. For
            // "/srv/c/new/dir/f" with only "/srv/c" present, it tries "/srv/c/new/dir", then
            // "/srv/c/new", then "/srv/c".
            if (!root || *host == *root || *host == "/") return -1;
            // The max keeps "/" when the only slash is the first one, so "/x" gives "/" rather
            // than "".
            host = host->substr(0, std::max<size_t>(host->rfind('/'), 1));
        }
        if (!host) return -1;
        // Blocks free to unprivileged users, times the fragment size.
        return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
    }

    bool IsRemovableDrive(const std::string& drive) override {
        std::string letter = AnsiUpperCase(ExtractFileDrive(drive));
        // A network path gives a longer drive string, and so false.
        if (letter.size() != 2) return false;
        // A: and B: count as removable without a registry look.
        if (letter == "A:" || letter == "B:") return true;
        TRegistry registry(KEY_READ);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey("Software\\Wine\\Drives", false)) return false;
        try {
            std::string type = AnsiLowerCase(registry.ReadString(letter));
            // The value may also be stored under the lower-case letter.
            if (type.empty()) type = AnsiLowerCase(registry.ReadString(AnsiLowerCase(letter)));
            return type == "floppy" || type == "cdrom";
        } catch (const Exception&) {
            return false;
        }
    }

    std::string VolumeLabel(const std::string& drive) override {
        // The label is the first line of a file at the drive's host root. With no such file the
        // label is an empty string.
        auto root = LabelFile(drive);
        if (!root) return {};
        std::ifstream in(*root);
        std::string label;
        std::getline(in, label);
        return label;
    }

    bool SetVolumeLabel(const std::string& drive, const std::string& label) override {
        auto root = LabelFile(drive);
        if (!root) return false;
        // Replaces any earlier label. The result is the stream's state after the write.
        std::ofstream out(*root, std::ios::trunc);
        out << label << '\n';
        FNames.Added(*root);
        return static_cast<bool>(out);
    }

    std::string CurrentDir() override {
        if (auto cached = FNames.CurrentDir()) return *cached;
        char buffer[PATH_MAX];
        // With no current folder, the root of Z: is used.
        if (getcwd(buffer, sizeof buffer) == nullptr) return "Z:\\";
        auto name = WindowsPath(buffer);
        // A folder that no drive holds keeps its host path under Z:, so "/opt/x" gives "Z:\opt\x".
        std::string current = name ? *name : "Z:" + SlashesToBackslashes(buffer);
        FNames.SetCurrentDir(current);
        return current;
    }

    bool SyncFolder(const std::string& name) override {
        auto host = HostOf(name);
        if (!host) return false;
        // Syncing the folder itself makes its entries, such as a new or renamed file, reach
        // storage.
        int fd = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        bool synced = fsync(fd) == 0;
        close(fd);
        return synced;
    }

    std::optional<std::string> HostPath(const std::string& name) override { return HostOf(name); }

    std::optional<std::string> WindowsPath(const std::string& hostPath) override {
        std::string absolute = hostPath;
        // A relative host path is taken from the process's current folder.
        if (absolute.empty() || absolute[0] != '/') {
            char buffer[PATH_MAX];
            if (getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
            absolute = std::string(buffer) + "/" + absolute;
        }
        // Links in the existing part are resolved first, so that a drive's root can match.
        std::string canonical = CanonicalParent(absolute);
        auto drive = DriveHolding(canonical);
        if (!drive) return std::nullopt;
        // Below a root of "/", the whole path is the rest; otherwise the root's prefix is cut off.
        // "/srv/c/dir/f" under root "/srv/c" gives "C:\dir\f".
        std::string rest =
            drive->HostRoot == "/" ? canonical : canonical.substr(drive->HostRoot.size());
        std::string name = std::string{drive->Letter, ':'} + WindowsFormOfHostPath(rest);
        // The drive's root itself becomes "C:\".
        if (name.size() == 2) name += '\\';
        return ExpandFileNameIn(name, name);
    }

private:
    // A new file prefix + unique characters + ".tmp" in folder, created with `mode` (less the
    // umask), or with the permissions and owner of `model` when one is given.
    std::string CreateUnique(const std::string& folder, const std::string& prefix, mode_t mode,
                             const struct stat* model) {
        auto host = HostOf(folder);
        int error = ENOENT;
        // Up to 100 names are tried. O_EXCL makes a taken name fail with EEXIST and try again, and
        // any other error ends the loop. Without a mapped folder no attempt is made and ENOENT is
        // reported.
        for (int attempt = 0; host && attempt < 100; ++attempt) {
            uint32_t bits = 0;
            if (getrandom(&bits, sizeof bits, 0) != sizeof bits)
                bits ^= static_cast<uint32_t>(attempt * 2654435761u);
            std::string unique = Format("%.8x", {bits});
            std::string name =
                IncludeTrailingPathDelimiter(ExpandFileName(folder)) + prefix + unique + ".tmp";
            std::string hostName = JoinHost(*host, prefix + unique + ".tmp");
            int fd = open(hostName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            if (fd >= 0) {
                if (model != nullptr) {
                    // Only the owner may give a file away; another owner keeps the new file's.
                    [[maybe_unused]] int owned = fchown(fd, model->st_uid, model->st_gid);
                    // The mode is set after the owner, since a change of owner can clear
                    // set-user-ID bits. fchmod is not subject to the umask, so the model's bits
                    // apply in full.
                    fchmod(fd, model->st_mode & 07777);
                }
                close(fd);
                FNames.Added(hostName);
                return name;
            }
            error = errno;
            if (error != EEXIST) break;
        }
        throw EFCreateError(
            Format("Cannot create a temporary file in \"%s\": %s", {folder, strerror(error)}),
            error);
    }

    // Where a Windows name lands on the host; nothing for a network path or an unmapped drive.
    std::optional<std::string> HostOf(const std::string& name) {
        // A full name is expanded on its own, and anything else against the current folder, so
        // "x.txt" lands in CurrentDir.
        const std::string full = ExpandFileNameIn(name, IsFullName(name) ? "" : CurrentDir());
        const std::string drive = ExtractFileDrive(full);
        if (drive.size() != 2) return std::nullopt;  // network paths have no mapping
        std::optional<std::string> root = DriveRoot(drive[0]);
        if (!root) return std::nullopt;
        bool exists = false;
        // The names cache of the name's drive, or the unkept one, is passed to the host lookup.
        return ResolveHostPath(full, *root, NamesFor(full), exists);
    }

    std::vector<TDriveMapping> Drives() {
        // Read once and stored in FNames; each call returns a copy.
        std::optional<std::vector<TDriveMapping>> drives = FNames.Drives();
        if (!drives) {
            drives = DriveMappings();
            FNames.SetDrives(*drives);
        }
        return *drives;
    }

    std::optional<std::string> DriveRoot(char letter) {
        // The letter is upper-cased first, so "c" finds drive C.
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        for (const TDriveMapping& drive : Drives()) {
            if (drive.Letter == upper) return drive.HostRoot;
        }
        return std::nullopt;
    }

    // The names kept for the drive of a full name: none for a removable drive, whose disk may
    // be changed at any time (a spanned archive asks for the next one).
    TNameCache& NamesFor(const std::string& fullName) {
        const std::string drive = AnsiUpperCase(ExtractFileDrive(fullName));
        // With the cache inactive, or with no drive letter, FNames itself is used.
        if (!FNames.Active() || drive.size() != 2) return FNames;
        std::optional<std::string> removable = FNames.RemovableDrives();
        if (!removable) {
            // A and B always count, and every other mapped letter counts when IsRemovableDrive
            // says so. With D mapped as a cdrom the string is "ABD", and "d:\x" gets FUnkept.
            removable = "AB";
            for (const TDriveMapping& mapped : Drives()) {
                if (mapped.Letter != 'A' && mapped.Letter != 'B' &&
                    IsRemovableDrive(std::string{mapped.Letter, ':'})) {
                    *removable += mapped.Letter;
                }
            }
            FNames.SetRemovableDrives(*removable);
        }
        return removable->find(drive[0]) != std::string::npos ? FUnkept : FNames;
    }

    // Adds the entry `name` (`hostName` in the folder open as folderFd, of the directory entry
    // type `type`) to the listing when attr lets it in.
    static void AddEntry(int folderFd, const std::string& hostName, const std::string& name,
                         unsigned char type, uint32_t attr, TFolderListing& listing) {
        // An entry with any of these attributes is listed only when attr includes that attribute;
        // faReadOnly and faArchive never exclude. An attr of 0 lists only files without a leading
        // dot.
        const uint32_t excludable = faHidden | faSysFile | faVolumeID | faDirectory;
        struct stat st {};
        // The folder's own entry tells a link apart, when the file system fills it in.
        struct stat link {};
        // Under DT_UNKNOWN an lstat tells whether the entry is a link. Without one, a link would
        // look like its target.
        const bool isLink = type == DT_LNK ||
                            (type == DT_UNKNOWN &&
                             fstatat(folderFd, hostName.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISLNK(link.st_mode));
        // stat follows links, so the entry shows its target's type, date and size.
        if (fstatat(folderFd, hostName.c_str(), &st, 0) != 0) {
            // Gone since the folder was read: nothing to tell. Otherwise it is there unseen.
            bool gone = !isLink && errno == ENOENT;
            bool hidden = name[0] == '.' && (attr & faHidden) == 0;
            if (!gone && !hidden) listing.Unexamined.push_back(name);
            return;
        }
        // Devices, pipes and sockets are not listed.
        if (!(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return;
        uint32_t entryAttr = AttributesOf(st, name);
        if ((entryAttr & ~attr & excludable) != 0) return;
        // faSymLink marks only links to folders.
        if (isLink && S_ISDIR(st.st_mode)) entryAttr |= faSymLink;
        // Folders show a size of 0.
        listing.Entries.push_back({name, entryAttr, DateTimeToFileDate(st.st_mtim.tv_sec),
                                   S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size)});
    }

    // Sorts without regard to case (names that differ only in case by their bytes), each name
    // upper-cased once.
    static void SortByName(std::vector<TSearchRec>& entries) {
        std::vector<std::pair<std::string, size_t>> keys;
        keys.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            keys.emplace_back(AnsiUpperCase(entries[i].Name), i);
        }
        std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            int order = a.first.compare(b.first);
            // Names that are equal but for case fall back to their bytes, so "A" comes before "a"
            // on every call.
            return order != 0 ? order < 0 : entries[a.second].Name < entries[b.second].Name;
        });
        std::vector<TSearchRec> sorted;
        sorted.reserve(entries.size());
        for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
        entries = std::move(sorted);
    }

    // Follows links, like stat.
    bool StatOf(const std::string& name, struct stat& st) {
        auto host = HostOf(name);
        return host && stat(host->c_str(), &st) == 0;
    }

    std::optional<std::string> LabelFile(const std::string& drive) {
        std::string letter = ExtractFileDrive(drive);
        if (letter.size() != 2) return std::nullopt;
        auto root = DriveHostRoot(letter[0]);
        if (!root) return std::nullopt;
        return JoinHost(*root, ".windows-label");
    }

    static std::string SlashesToBackslashes(std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // A host path below a drive's root ("/a:b/c") in Windows form ("\\a\uF03Ab\\c").
    static std::string WindowsFormOfHostPath(const std::string& rest) {
        std::string name;
        size_t start = 0;
        while (start < rest.size()) {
            size_t end = rest.find('/', start);
            if (end == std::string::npos) end = rest.size();
            // Empty segments are skipped, so "//a/b" gives the same result as "/a/b".
            if (end > start) name += "\\" + WindowsFormOfHostName(rest.substr(start, end - start));
            start = end + 1;
        }
        return name;
    }

    // The canonical form of a path whose last components may not exist yet.
    static std::string CanonicalParent(const std::string& path) {
        // Trailing components are dropped until realpath succeeds, then put back. For
        // "/srv/c/new/f" with "new" missing, "/srv/c" resolves and "new/f" is joined to it. If
        // nothing resolves, the path comes back unchanged.
        std::string head = path;
        std::string tail;
        while (!head.empty()) {
            char buffer[PATH_MAX];
            if (realpath(head.c_str(), buffer) != nullptr) {
                std::string canonical = buffer;
                return tail.empty() ? canonical : JoinHost(canonical, tail.substr(1));
            }
            size_t slash = head.rfind('/');
            if (slash == std::string::npos) break;
            tail = head.substr(slash) + tail;
            head = head.substr(0, slash);
            // Once only the leading slash would be left, the path comes back as given.
            if (head.empty()) return path;
        }
        return path;
    }

    // The cache for every drive that is not removable, which also holds the values stored per
    // operation.
    TNameCache FNames;
    // Never in an operation: it keeps nothing.
    TNameCache FUnkept;
};

}  // namespace

// Each call makes a separate instance with caches of its own.
std::unique_ptr<TFileSystem> MakeHostFileSystem() {
    return std::make_unique<THostFileSystem>();
}

}  // namespace platform
