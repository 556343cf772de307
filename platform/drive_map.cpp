/*
 * Builds the drive-letter map from the links in the Wine prefix's dosdevices folder and caches it
 * in one process-wide record. The cache is keyed on that folder's inode and modification time.
 * DriveMappings is the only function that fills the cache; DriveHostRoot and DriveHolding each
 * search a fresh copy of its list, by letter or by host path.
 */
#include "platform/drive_map.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/wine_prefix.h"

namespace platform {

namespace {

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    // An empty result marks a name that realpath cannot resolve, such as a dangling link, and the
    // caller skips it.
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::vector<TDriveMapping> ReadDosDevices(const std::string& folder) {
    std::vector<TDriveMapping> drives;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return drives;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // "c:" is a drive; "c::" is Wine's raw device of it and is not a folder.
        if (name.size() != 2 || name[1] != ':' ||
            !std::isalpha(static_cast<unsigned char>(name[0])))
            continue;
        // Following the link gives its absolute, canonical target, so HostRoot carries no symbolic
        // links and no trailing "/".
        std::string root = Canonical(folder + "/" + name);
        struct stat st {};
        if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        drives.push_back(
            {static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))), root});
    }
    closedir(dir);
    // readdir returns entries in no set order; sorting by letter keeps the list stable between
    // reads.
    std::sort(drives.begin(), drives.end(),
              [](const TDriveMapping& a, const TDriveMapping& b) { return a.Letter < b.Letter; });
    return drives;
}

struct TCache {
    std::mutex Lock;
    std::string Key;
    std::vector<TDriveMapping> Drives;
    bool Valid = false;
};

// A key that changes whenever a drive link is added or removed.
std::string CacheKey(const std::optional<std::string>& prefix) {
    if (!prefix) return "none";
    struct stat st {};
    std::string folder = *prefix + "/dosdevices";
    if (stat(folder.c_str(), &st) != 0) return *prefix + "|missing";
    return *prefix + "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

std::vector<TDriveMapping> DriveMappings() {
    static TCache cache;
    std::optional<std::string> prefix = WinePrefix();
    // The key is computed before the lock is taken. Adding or removing a link changes the folder's
    // modification time, so a different key forces a fresh read.
    std::string key = CacheKey(prefix);
    std::lock_guard<std::mutex> guard(cache.Lock);
    if (!cache.Valid || cache.Key != key) {
        cache.Drives = prefix ? ReadDosDevices(*prefix + "/dosdevices")
                              : std::vector<TDriveMapping>{{'Z', "/"}};
        cache.Key = key;
        cache.Valid = true;
    }
    return cache.Drives;
}

std::optional<std::string> DriveHostRoot(char letter) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const TDriveMapping& drive : DriveMappings()) {
        if (drive.Letter == upper) return drive.HostRoot;
    }
    return std::nullopt;
}

std::optional<TDriveMapping> DriveHolding(const std::string& hostPath) {
    std::optional<TDriveMapping> best;
    for (const TDriveMapping& drive : DriveMappings()) {
        const std::string& root = drive.HostRoot;
        bool holds = root == "/"
                         ? !hostPath.empty() && hostPath[0] == '/'
                         : hostPath.compare(0, root.size(), root) == 0 &&
                               (hostPath.size() == root.size() || hostPath[root.size()] == '/');
        // The longest matching root wins. With C: at /home/u/c and Z: at /, the path /home/u/c/x
        // gives C:, while /home/u/cx fails C:'s boundary test and gives Z:.
        if (holds && (!best || root.size() > best->HostRoot.size())) best = drive;
    }
    return best;
}

}  // namespace platform
