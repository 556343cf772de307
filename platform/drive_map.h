// Which host folder each drive letter stands for, as Wine maps them: every
// $WINEPREFIX/dosdevices/x: link is drive X. Without a prefix only Z: exists, mapped to "/".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TDriveMapping {
    char Letter;           // upper case
    std::string HostRoot;  // the canonical host folder, without a trailing "/" (except "/")
};

// The mappings in force, read anew whenever the prefix or its dosdevices folder changes.
std::vector<TDriveMapping> DriveMappings();

// The host folder of a drive letter, or nothing when the drive is not mapped.
std::optional<std::string> DriveHostRoot(char letter);

// The drive that holds an absolute, canonical host path: the mapping with the longest root
// that is a prefix of it (Z: for "/" when nothing longer matches).
std::optional<TDriveMapping> DriveHolding(const std::string& hostPath);

}  // namespace platform
