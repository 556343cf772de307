/*
 * Checks the CRC-32 routine against fixed check values and against zlib's crc32. The value passed
 * to UpdateCrc32 is the register before complementing: callers start from all ones and complement
 * the end result, as the Crc helper does, and the value can be carried from one call to the next.
 * A zero or negative length, or null data, leaves the running value as it was.
 */
#include "zipengine/format/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace zipengine {
namespace {

// Complementing both at the start and at the end gives the same result as zlib's crc32 starting
// from 0.
uint32_t Crc(const void* data, int64_t length) {
    return ~UpdateCrc32(0xFFFFFFFF, data, length);
}

TEST(Crc32, KnownValues) {
    // Empty input gives 0: all ones, complemented.
    EXPECT_EQ(Crc("", 0), 0u);
    EXPECT_EQ(Crc("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    EXPECT_EQ(UpdateCrc32(0x12345678, "abc", 0), 0x12345678u);
    EXPECT_EQ(UpdateCrc32(0x12345678, nullptr, 5), 0x12345678u);
    EXPECT_EQ(UpdateCrc32(0x12345678, "abc", -1), 0x12345678u);
    EXPECT_EQ(CrcTable()[1], 0x77073096u);
    EXPECT_EQ(CrcTable()[255], 0x2D02EF8Du);
    // CrcByte folds a single byte into a running value the same way as UpdateCrc32.
    EXPECT_EQ(~CrcByte('1', 0xFFFFFFFF), Crc("1", 1));
}

TEST(Crc32, EqualsZlibForEveryLengthAlignmentAndSplit) {
    std::mt19937 random(42);
    std::vector<uint8_t> data(70000);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    // Lengths on both sides of 8, 16, 64 and 256, plus one past 65,536, so that a length falls
    // both on and off each of those sizes.
    const size_t lengths[] = {1,  7,   8,   15,  16,  17,   63,   64,
                              65, 255, 256, 257, 320, 1000, 4096, 65537};
    for (size_t length : lengths) {
        // Starting offsets 0 to 3 put the data at each alignment; the 70,000-byte buffer covers
        // the longest length plus 3.
        for (size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(std::to_string(length) + "@" + std::to_string(offset));
            const uint8_t* start = data.data() + offset;
            // zlib's crc32 starting from 0 already applies both complements, so it compares
            // directly with Crc.
            uint32_t expected = static_cast<uint32_t>(crc32(0, start, static_cast<uInt>(length)));
            EXPECT_EQ(Crc(start, static_cast<int64_t>(length)), expected);
            // The same bytes over two calls, split anywhere.
            size_t split = length / 3;
            uint32_t running = UpdateCrc32(0xFFFFFFFF, start, static_cast<int64_t>(split));
            running = UpdateCrc32(running, start + split, static_cast<int64_t>(length - split));
            EXPECT_EQ(~running, expected);
        }
    }
}

}  // namespace
}  // namespace zipengine
