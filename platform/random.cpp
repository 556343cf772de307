/*
 * Keeps one process-wide 64-bit Mersenne Twister behind a mutex and separately reads the kernel's
 * random source for bytes. The engine is seeded from the clock or from a caller's fixed value.
 * Random() seeds it lazily, so calling it before Randomize() or SetRandomSeed() still gets a
 * clock-seeded sequence.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "platform/exception.h"

namespace platform {

namespace {

// Randomize, SetRandomSeed and Random each take Mutex before touching Engine. An empty Engine
// tells Random() that no seed has been chosen yet.
struct TGenerator {
    std::mutex Mutex;
    std::optional<std::mt19937_64> Engine;  // empty until seeded
};

TGenerator& Generator() {
    static TGenerator generator;
    return generator;
}

// Mixes both clocks and the thread id, split into 32-bit words for seed_seq, so runs or threads
// starting in the same wall-clock tick are unlikely to share a seed.
std::mt19937_64 ClockSeeded() {
    auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    auto steady =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    std::seed_seq seed{uint32_t(wall), uint32_t(wall >> 32), uint32_t(steady),
                       uint32_t(steady >> 32), uint32_t(thread)};
    return std::mt19937_64(seed);
}

}  // namespace

void Randomize() {
    auto& generator = Generator();
    std::lock_guard lock(generator.Mutex);
    generator.Engine = ClockSeeded();
}

void SetRandomSeed(uint64_t seed) {
    auto& generator = Generator();
    std::lock_guard lock(generator.Mutex);
    generator.Engine.emplace(seed);
}

int Random(int range) {
    if (range <= 0) return 0;
    auto& generator = Generator();
    std::lock_guard lock(generator.Mutex);
    if (!generator.Engine) generator.Engine = ClockSeeded();
    // The distribution is built per call because range varies; range 10 yields 0 to 9.
    return std::uniform_int_distribution<int>(0, range - 1)(*generator.Engine);
}

void SystemRandomBytes(void* buffer, size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        // getrandom may return fewer bytes than asked, so the loop advances by what came back and
        // asks for the rest. EINTR retries without moving.
        ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Exception("The system's random source failed: " +
                            std::string(std::strerror(errno)));
        }
        out += got;
        count -= static_cast<size_t>(got);
    }
}

}  // namespace platform
