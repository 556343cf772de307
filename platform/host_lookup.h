// Finding the host file that a Windows name stands for: each component under its exact host
// name when that exists, else under one that differs only in letter case, as Windows would find
// it. A TNameCache that is active is asked first and told what the disk answered.
//
//     ResolveHostPath("C:\\Data\\TLYDATA.Z01", "/srv/c", cache)   // "/srv/c/Data/TlyData.z01"
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/name_cache.h"

namespace platform {

// folder + "/" + name, without doubling the root's "/".
std::string JoinHost(const std::string& folder, const std::string& name);

// The names in a host folder ("." and ".." left out); nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadHostNames(const std::string& folder);

// The host path of the full, expanded Windows name `fullName` ("X:\...", see ExpandFileNameIn),
// below driveRoot, the host folder of its drive. Components that do not exist keep the name
// given, and so does everything below the first one that does not exist; `exists` tells
// whether every one did. The folders on the way are kept in the cache by their whole names.
std::string ResolveHostPath(const std::string& fullName, const std::string& driveRoot,
                            TNameCache& cache, bool& exists, bool keep = false);

}  // namespace platform
