// Volumes of an older split set beside a new archive: a new set of fewer volumes would leave
// them next to its own, and whoever sends "every volume" would send them too.
//
//     for (const std::string& name : FindOldVolumes("C:\\Out\\s.zip", false)) ...
//     // C:\Out\s.z01, C:\Out\S.Z07, ... (any letter case), never s.zip itself
#pragma once

#include <string>
#include <vector>

namespace zipengine::cli {

// The Windows names of the files in the archive's folder that are named as the volumes of a
// split archive of that name: NAME.z01, NAME.z02, ... (classic naming) or NAME_001.EXT, ...
// (advanced naming), in any letter case; sorted as the folder lists them.
std::vector<std::string> FindOldVolumes(const std::string& archive, bool advancedNaming);

}  // namespace zipengine::cli
