/*
 * Turns the host paths and masks given on the command line into the Windows names the engine works
 * with. ToWindowsName asks the platform file system for the Windows path and raises
 * std::runtime_error naming the path when no drive holds it. ToEngineMask sends an absolute path
 * whole through ToWindowsName, and rebuilds a relative one component by component with
 * backslashes. Converting a component also maps "*" and "?" to private-use characters, so
 * WithWildcards turns those back into wildcards.
 */
#include "cli/host_paths.h"

#include <stdexcept>

#include "platform/file_system.h"
#include "platform/host_names.h"

namespace zipengine::cli {

namespace {

// The private-use forms of "*" and "?", which in a mask stay wildcards.
const std::string kMappedStar = platform::WindowsFormOfHostName("*");
const std::string kMappedQuestion = platform::WindowsFormOfHostName("?");

// Each occurrence is replaced by a single character, so the search goes on from the same offset
// without passing over a following match.
std::string WithWildcards(std::string text) {
    for (const auto& [mapped, wildcard] : {std::pair{kMappedStar, '*'}, {kMappedQuestion, '?'}}) {
        for (size_t at = text.find(mapped); at != std::string::npos; at = text.find(mapped, at)) {
            text.replace(at, mapped.size(), 1, wildcard);
        }
    }
    return text;
}

}  // namespace

std::string ToWindowsName(const std::string& hostPath) {
    auto name = platform::FileSystem().WindowsPath(hostPath);
    if (!name) throw std::runtime_error("no drive holds \"" + hostPath + "\" (see WINEPREFIX)");
    return *name;
}

std::string ToEngineMask(const std::string& mask) {
    if (!mask.empty() && mask[0] == '/') return WithWildcards(ToWindowsName(mask));
    std::string relative;
    size_t start = 0;
    while (start <= mask.size()) {
        size_t end = mask.find('/', start);
        if (end == std::string::npos) end = mask.size();
        // A backslash goes before every component but the first, so n components give n-1
        // separators.
        if (start > 0) relative += '\\';
        const std::string component = mask.substr(start, end - start);
        // "." and ".." name folders; only a file's own trailing dot is kept apart.
        relative += component == "." || component == ".."
                        ? component
                        : WithWildcards(platform::WindowsFormOfHostName(component));
        start = end + 1;
    }
    return relative;
}

}  // namespace zipengine::cli
