/*
 * Finds the folder of the Wine-style prefix: the WINEPREFIX variable wins when it is set and not
 * empty, and its folder is not checked. Otherwise ~/.wine is used, but only if it is an existing
 * folder.
 */
#include "platform/wine_prefix.h"

#include <sys/stat.h>

#include <cstdlib>

namespace platform {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder; a failed stat counts
    // as no folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> WinePrefix() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
        return std::string(prefix);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        std::string fallback = std::string(home) + "/.wine";
        // A HOME without .wine gives nothing instead of a path that does not exist.
        if (IsFolder(fallback)) return fallback;
    }
    return std::nullopt;
}

}  // namespace platform
