#include "zipengine/archiver/deflate_block.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

#include "tests/support/temp_prefix.h"

namespace zipengine {
namespace {

// Fixed-length records as a database keeps them: a status byte, a key, a padded name, a
// right-aligned amount, a date, a flag and a little-endian integer.
std::string Records(int count) {
    const char* names[] = {"Smith", "Jones", "Taylor", "Brown", "Wilson", "Evans"};
    std::string out;
    uint32_t x = 7;
    for (int i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        char record[64];
        std::snprintf(record, sizeof record, "A%08d%-20s%10u2024%02d%02d%c", 1000 + i, names[x % 6],
                      (x >> 8) % 100000, 1 + (i / 50) % 12, 1 + i % 28, (x & 1) ? 'Y' : 'N');
        out += record;
        for (int b = 0; b < 4; ++b) out += static_cast<char>(((x % 5000) >> (8 * b)) & 0xFF);
    }
    return out;
}

// The start of an entry decides its strategy: tables of records deflate smaller as filtered
// data, text as it is by default; the fast levels do not tell them apart.
TEST(DeflateBlock, TheStartOfAnEntryChoosesTheStrategyThatDeflatesItSmaller) {
    const std::string text = testsupport::ReadFile(__FILE__);
    const std::string records = Records(1000);
    ASSERT_GT(text.size(), 2000u);
    struct TCase {
        const char* Name;
        const std::string& Data;
        int Level;
        int Expected;
    };
    const TCase cases[] = {
        {"records, level 9", records, 9, Z_FILTERED},
        {"records, level 6", records, 6, Z_FILTERED},
        {"records, level 1", records, 1, Z_DEFAULT_STRATEGY},
        {"text, level 9", text, 9, Z_DEFAULT_STRATEGY},
    };
    TRawDeflater deflater;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto* data = reinterpret_cast<const uint8_t*>(c.Data.data());
        EXPECT_EQ(ChooseDeflateStrategy(data, c.Data.size(), c.Level, deflater), c.Expected);
    }
}

}  // namespace
}  // namespace zipengine
