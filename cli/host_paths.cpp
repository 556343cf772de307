#include "cli/host_paths.h"

#include <stdexcept>

#include "platform/file_system.h"

namespace zipengine::cli {

std::string ToWindowsName(const std::string& hostPath) {
    auto name = platform::FileSystem().WindowsPath(hostPath);
    if (!name) throw std::runtime_error("no drive holds \"" + hostPath + "\" (see WINEPREFIX)");
    return *name;
}

std::string ToEngineMask(const std::string& mask) {
    if (!mask.empty() && mask[0] == '/') return ToWindowsName(mask);
    std::string relative = mask;
    for (char& c : relative) {
        if (c == '/') c = '\\';
    }
    return relative;
}

}  // namespace zipengine::cli
