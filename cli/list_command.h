// `zipengine list`: opens an archive read only and prints its directory on standard output, as a
// table (control characters in names escaped) or as JSON. A missing volume is named on standard
// error, and so is a directory rebuilt from the local headers because the archive had no
// readable one (the JSON says so too, in "recovered").
#pragma once

#include <string>

namespace zipengine::cli {

// Answers the exit status: 0, or 1 with the engine's message on standard error.
int RunList(const std::string& archive, bool json);

}  // namespace zipengine::cli
