#include "platform/host_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/host_names.h"
#include "platform/text.h"

namespace platform {

namespace {

// The host name of `part` in folder: the exact one when it exists, else the first (in byte
// order, a stable choice) of the names that differ from it only in case; nothing when neither.
// In an operation the folder is read whole at its first name and answers every later one.
std::optional<std::string> FindInFolder(const std::string& folder, const std::string& part,
                                        TNameCache& cache) {
    if (auto known = cache.Find(folder, part)) return known;
    const bool listed = cache.Listed(folder);
    if (!listed && cache.Active()) {
        if (std::optional<std::vector<std::string>> names = ReadHostNames(folder)) {
            cache.SetListing(folder, std::move(*names));
            if (auto known = cache.Find(folder, part)) return known;
        }
    }
    // A name made since the folder was read, or a look without an operation.
    struct stat st {};
    if (lstat(JoinHost(folder, part).c_str(), &st) == 0) {
        cache.Found(folder, part, part);
        return part;
    }
    if (cache.Active()) return std::nullopt;  // the listing has told all it knows
    std::optional<std::vector<std::string>> names = ReadHostNames(folder);
    if (!names) return std::nullopt;
    const std::string wanted = AnsiUpperCase(part);
    std::optional<std::string> found;
    for (const std::string& name : *names) {
        if ((!found || name < *found) && AnsiUpperCase(name) == wanted) found = name;
    }
    return found;
}

}  // namespace

std::string JoinHost(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::optional<std::vector<std::string>> ReadHostNames(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(dir);
    return names;
}

std::string ResolveHostPath(const std::string& fullName, const std::string& driveRoot,
                            TNameCache& cache, bool& exists, bool keep) {
    if (auto known = cache.HostPath(fullName)) {
        exists = true;
        return *known;
    }
    // The folder first: every name in it finds it kept from the first.
    const size_t separator = fullName.rfind('\\');
    exists = true;
    if (separator == std::string::npos) return driveRoot;  // "X:" alone
    std::string folder = separator <= 2 ? driveRoot
                                        : ResolveHostPath(fullName.substr(0, separator), driveRoot,
                                                          cache, exists, true);
    const std::string part = HostFormOfWindowsName(fullName.substr(separator + 1));
    if (part.empty()) return folder;  // the root, or a folder named with a separator at its end
    // Nothing below a missing folder exists either.
    std::optional<std::string> name =
        exists ? FindInFolder(folder, part, cache) : std::optional<std::string>();
    exists = name.has_value();
    std::string host = JoinHost(folder, name ? *name : part);
    // A file is mostly asked for once; a folder for every name in it.
    if (exists && keep) cache.SetHostPath(fullName, host);
    return host;
}

}  // namespace platform
