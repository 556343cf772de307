// Where the Wine-style prefix lives that stands in for the Windows installation: its drive
// map (dosdevices/) and its registry hive (system.reg).
#pragma once

#include <optional>
#include <string>

namespace platform {

// $WINEPREFIX when set and not empty, else ~/.wine when that folder exists, else nothing.
std::optional<std::string> WinePrefix();

}  // namespace platform
