// Where temporary files go, found the way Wine's programs find it, so that a prefix without a
// drive for the host's /tmp still has one.
#pragma once

#include <string>

namespace platform {

class TFileSystem;

// The temporary folder as a Windows name ending in "\". With a Wine prefix: the TEMP value of
// the user's environment (user.reg, with its %VARIABLES% expanded) when it names a folder on a
// mapped drive, else C:\users\<user>\Temp; either is created when missing. Only then, and
// always without a prefix, $TMPDIR or /tmp named through the drive map.
std::string WineTempFolder(TFileSystem& files);

}  // namespace platform
