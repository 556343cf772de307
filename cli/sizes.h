// Sizes on the command line: bytes, or with a 1024-based suffix (64k, 2m, 1g).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zipengine::cli {

// The size in bytes, or nothing when text is not a size.
std::optional<int64_t> ParseSize(const std::string& text);

}  // namespace zipengine::cli
