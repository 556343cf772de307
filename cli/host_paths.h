// Paths given on the command line are host paths; the engine works with Windows names through
// the drive map. These turn one into the other.
#pragma once

#include <string>

namespace zipengine::cli {

// The Windows name of a host file or folder (absolute or relative to the current folder);
// raises std::runtime_error naming the path when no drive holds it.
std::string ToWindowsName(const std::string& hostPath);

// A mask as the engine takes it: an absolute host path ("/data/*.dat") becomes a Windows name;
// a relative one ("*.dat", "sub/*.cfg") stays relative to the base folder. Characters of host
// names that Windows cannot hold ("a:b.txt") take their Windows form; "*" and "?" stay
// wildcards.
std::string ToEngineMask(const std::string& mask);

}  // namespace zipengine::cli
