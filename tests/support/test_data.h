// Data for the tests' files, and quoting for the shell commands that check them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// Bytes that deflate cannot shrink, the same for the same seed.
std::string RandomBytes(size_t size, uint32_t seed);

// text in single quotes for a shell command line.
std::string ShellQuote(const std::string& text);

}  // namespace testsupport
