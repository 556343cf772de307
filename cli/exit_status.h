// The tool's exit statuses.
#pragma once

namespace zipengine::cli {

constexpr int kDone = 0;
// The engine failed; its message is on standard error.
constexpr int kEngineFailed = 1;
// The arguments make no sense, or the tool refuses what they ask; the reason is on standard
// error.
constexpr int kBadArguments = 2;

}  // namespace zipengine::cli
