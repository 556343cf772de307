#include "zipengine/util/path_helpers.h"

#include <vector>

#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/file_system.h"

namespace zipengine {

using platform::IsPathSeparator;

bool IsFloppyPath(std::string_view name) {
    std::string drive = platform::ExtractFileDrive(name);
    if (drive.size() != 2) return false;
    char letter = drive[0];
    return letter == 'A' || letter == 'a' || letter == 'B' || letter == 'b';
}

bool IsRemovablePath(std::string_view name) {
    if (IsFloppyPath(name)) return true;
    std::string drive = platform::ExtractFileDrive(name);
    if (drive.empty()) return false;
    try {
        return platform::FileSystem().IsRemovableDrive(drive);
    } catch (const platform::Exception&) {
        return false;
    }
}

std::string IncludeSeparator(std::string_view dir) {
    return platform::IncludeTrailingPathDelimiter(dir);
}

std::string DirWithSeparator(std::string_view dir, std::string_view defaultDir) {
    return IncludeSeparator(dir.empty() ? defaultDir : dir);
}

bool FolderExists(const std::string& dir) {
    return platform::DirectoryExists(dir);
}

std::string ResolvePath(std::string_view dir, std::string_view path, std::string_view defaultDir) {
    // No folder at all means the current one, for a relative path as much as for an empty one
    // (a bare "\" would put a relative path at the drive's root).
    std::string base = dir.empty() && defaultDir.empty()
                           ? IncludeSeparator(platform::GetCurrentDir())
                           : DirWithSeparator(dir, defaultDir);
    bool isNetwork = path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
    if (path.find(':') != std::string_view::npos || isNetwork) return std::string(path);
    if (!path.empty() && IsPathSeparator(path[0]))
        return platform::ExpandFileName(std::string(path));
    if (!path.empty()) return platform::ExpandFileName(base + std::string(path));
    if (dir.find(':') != std::string_view::npos) return std::string(dir);
    if (!dir.empty() && !FolderExists(base)) return std::string(dir);
    return platform::ExpandFileName(base);
}

bool RemoveFolderTree(std::string_view dir) {
    std::string folder = IncludeSeparator(dir);
    std::vector<platform::TSearchRec> entries;
    try {
        entries = platform::FileSystem()
                      .ListSubfolders(folder + "*", platform::faReadOnly | platform::faHidden |
                                                        platform::faSysFile |
                                                        platform::faDirectory | platform::faArchive)
                      .Entries;
    } catch (const platform::Exception&) {
        // A folder that cannot be listed is treated as empty.
    }
    for (const platform::TSearchRec& entry : entries) {
        if ((entry.Attr & platform::faDirectory) == 0 || entry.Name == "." || entry.Name == "..") {
            continue;
        }
        // A link leads out of the tree: what it reaches is not to be removed, and the link
        // itself is no folder to remove.
        if ((entry.Attr & platform::faSymLink) != 0) return false;
        if (!RemoveFolderTree(folder + entry.Name + platform::PathDelim)) return false;
    }
    return platform::RemoveDir(folder) || !FolderExists(folder);
}

}  // namespace zipengine
