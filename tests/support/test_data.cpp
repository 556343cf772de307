/*
 * Makes seeded pseudo-random byte strings with three xor-shift steps per byte, keeping the state's
 * top eight bits, and wraps text in single quotes, turning each apostrophe into close-quote,
 * escaped quote, reopen.
 */
#include "tests/support/test_data.h"

namespace testsupport {

std::string RandomBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace testsupport
