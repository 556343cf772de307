#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>

namespace platform {
namespace {

TEST(TextCase, MapsAccentedLettersAndLeavesBadBytes) {
    EXPECT_EQ(AnsiUpperCase("résumé.dat"), "RÉSUMÉ.DAT");
    EXPECT_EQ(AnsiLowerCase("ÄÖÜ-ẞ"), "äöü-ß");
    EXPECT_TRUE(SameText("é", "É"));
    EXPECT_FALSE(SameText("e", "é"));
    // A stray byte is not a character: it passes through and never swallows its neighbours.
    EXPECT_EQ(AnsiUpperCase(std::string("a\xC3") + "b"), std::string("A\xC3") + "B");
    EXPECT_EQ(AnsiUpperCase(std::string("\xE2\x82")), std::string("\xE2\x82"));
}

// Names compare as their upper-case forms compare, byte by byte, wherever the first character
// beyond ASCII stands.
TEST(TextCase, ComparesAsTheUpperCaseFormsCompare) {
    const std::pair<const char*, const char*> pairs[] = {
        {"abc", "ABC"}, {"a", "B"},     {"b", "A"},           {"ab", "a"},
        {"_", "a"},     {"Z", "_"},     {"résumé", "RÉSUMÉ"}, {"aé", "AÉz"},
        {"é", "f"},     {"aÄb", "aäc"}, {"a\xC3", "A\xC3"},   {"", "a"}};
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " / " + b);
        EXPECT_EQ(sign(AnsiCompareText(a, b)), sign(AnsiUpperCase(a).compare(AnsiUpperCase(b))));
        EXPECT_EQ(sign(AnsiCompareText(b, a)), -sign(AnsiCompareText(a, b)));
    }
}

TEST(TextCase, IsTheSameUnderATurkishLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    // setup generates tr_TR.UTF-8; under it the C library's own mapping of "i" is dotted.
    ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr) << "tr_TR.UTF-8 is not installed";
    EXPECT_TRUE(SameText("FILE.DAT", "file.dat"));
    EXPECT_EQ(AnsiUpperCase("file"), "FILE");
    EXPECT_EQ(AnsiLowerCase("FILE"), "file");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(TextCharLength, CountsWholeCharactersOnly) {
    struct Case {
        std::string text;
        size_t index;
        size_t length;
    };
    const Case cases[] = {
        {"a", 0, 1},
        {"é", 0, 2},
        {"€", 0, 3},
        {"😀", 0, 4},
        {"é", 1, 1},                          // a trail byte on its own
        {std::string("\xE2\x82"), 0, 1},      // cut off before its last byte
        {std::string("\xC0\x80"), 0, 1},      // overlong form of NUL
        {std::string("\xED\xA0\x80"), 0, 1},  // a surrogate
        {"ab", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.index));
        EXPECT_EQ(CharLength(c.text, c.index), c.length);
    }
    EXPECT_TRUE(IsLeadByte(0xC3));
    EXPECT_FALSE(IsLeadByte('a'));
    EXPECT_FALSE(IsLeadByte(0x80));
}

}  // namespace
}  // namespace platform
