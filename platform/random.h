// Random numbers: the framework's process-wide pseudo-random generator, and bytes from the
// system's random source.
//
//     platform::Randomize();
//     auto low = static_cast<uint8_t>(platform::Random(0x7FFFFFFF));
//     uint8_t salt[16];
//     platform::SystemRandomBytes(salt, sizeof salt);
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Seeds the generator from the clock. It is seeded so on first use as well, so no two runs
// share a sequence unless SetRandomSeed() asks for one.
void Randomize();

// Seeds the generator with a fixed value, for runs that must repeat.
void SetRandomSeed(uint64_t seed);

// A pseudo-random integer with 0 <= r < range; 0 when range is 0 or negative. Safe to call from
// any thread.
int Random(int range);

// Fills buffer with count bytes from the system's random source (getrandom); raises Exception
// when it fails.
void SystemRandomBytes(void* buffer, size_t count);

}  // namespace platform
