#include "zipengine/util/mask.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/text.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

// Matches with name and mask copied into heap blocks of exactly their size, so that the
// sanitizer build catches a read past the last byte of either.
bool MatchesExact(std::string_view name, std::string_view mask) {
    auto nameCopy = std::make_unique<char[]>(name.size());
    auto maskCopy = std::make_unique<char[]>(mask.size());
    std::copy(name.begin(), name.end(), nameCopy.get());
    std::copy(mask.begin(), mask.end(), maskCopy.get());
    return MatchesMask(std::string_view(nameCopy.get(), name.size()),
                       std::string_view(maskCopy.get(), mask.size()));
}

struct TMatchCase {
    const char* Mask;
    const char* Name;
    bool Matches;
};

constexpr TMatchCase kMatchCases[] = {
    {"*.dat", "DATA.DAT", true},
    {"*.dat", "x.dat", true},
    {"*.dat", ".dat", true},
    {"*.dat", "x.data", false},
    {"*.dat", "x.dat.bak", false},
    {"TermList.cfg", "termlist.CFG", true},
    {"TermList.cfg", "TermList.cf", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?", "a", false},
    {"*a*b*c", "xaxbxc", true},
    {"*a*b*c", "abc", true},
    {"*a*b*c", "acb", false},
    {"*a*b*c", "aabbcc", true},
    {"*a*b*c", "abcabcx", false},
    {"*ab", "aab", true},  // the star must take back what it first left
    {"*a?c", "abazc", true},
    {"[ab].txt", "[ab].txt", true},
    {"[ab].txt", "a.txt", false},
    {"*", "any name", true},
    {"*", "", true},
    {"", "", true},
    {"", "a", false},
    {"*?", "", true},  // a star followed by "?" is a lone star
    {"a*", "A", true},
    {"a*", "abc", true},
    {"a*", "ba", false},
    {"*.*", "a.b", true},
    {"*.*", "noext", false},  // unlike the file search, "*.*" needs a dot here
    // Multi-byte characters: one character each, compared exactly.
    {"?", "\xC3\xA9", true},          // é
    {"?", "\xE2\x82\xAC", true},      // €
    {"?", "\xF0\x9F\x98\x80", true},  // 😀
    {"??", "\xC3\xA9", false},
    {"?", "ab", false},
    {"*\xC3\xA9.dat", "caf\xC3\xA9.dat", true},
    {"*\xC3\xA9.dat", "cafe.dat", false},
    {"\xC3\xA9*", "\xC3\x89", false},  // É: only ASCII letters ignore case
    {"*\xF0\x9F\x98\x80.txt", "a\xF0\x9F\x98\x80\xF0\x9F\x98\x80.txt", true},
    {"a?z", "a\xE2\x82\xACz", true},
    // Cut-off and stray bytes stand for themselves, never for part of a character.
    {"caf\xC3\xA9", "caf\xC3", false},  // the name ends inside "é"
    {"caf?", "caf\xC3", true},          // the stray byte is one character
    {"caf\xC3", "caf\xC3\xA9", false},  // the mask ends inside "é"
    {"caf\xC3", "caf\xC3", true},
    {"\xC3?", "\xC3\xA9", false},
    {"*\xA9", "caf\xC3\xA9", false},
    {"*?\xA9", "\xC3\xA9", false},
    {"*\xE2\x82", "x\xE2\x82", true},
};

TEST(MaskTest, MatchesTheTableOfCases) {
    for (const TMatchCase& c : kMatchCases) {
        SCOPED_TRACE(std::string("mask '") + c.Mask + "' name '" + c.Name + "'");
        EXPECT_EQ(MatchesExact(c.Name, c.Mask), c.Matches);
    }
}

TEST(MaskTest, EndsOnlyAtTheEndOfTheName) {
    EXPECT_FALSE(MatchesMask(std::string_view("abc\0def", 7), "abc"));
    EXPECT_FALSE(MatchesMask(std::string_view("abc\0def", 7), "abc*x"));
    EXPECT_TRUE(MatchesMask(std::string_view("abc\0", 4), std::string_view("abc\0", 4)));
}

TEST(MaskTest, CompilesAMultiByteCharacterIntoOneItem) {
    TMask mask("*\xF0\x9F\x98\x80");
    ASSERT_EQ(mask.Items().size(), 2u);
    EXPECT_TRUE(mask.Items()[0].StarBefore);
    EXPECT_EQ(mask.Items()[0].Kind, mkDoubleByte);
    EXPECT_EQ(mask.Items()[0].Length, 4);
    EXPECT_EQ(mask.Items()[1].Kind, mkChar);
    EXPECT_EQ(mask.Items()[1].Ch[0], 0);
    EXPECT_FALSE(mask.Items()[1].StarBefore);
}

std::string Repeat(std::string_view piece, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += piece;
    return result;
}

TEST(MaskTest, AcceptsThirtyStarLedItems) {
    const std::string masks[] = {
        Repeat("*a", 30),        // each letter after one star
        Repeat("**a", 30),       // a run of stars counts once
        Repeat("*?a", 30),       // so does a star with the "?" it swallows
        Repeat("*a", 29) + "*",  // the end item after a star counts as the 30th
    };
    for (const std::string& mask : masks) {
        SCOPED_TRACE(mask);
        EXPECT_NO_THROW(TMask{mask});
    }
    EXPECT_TRUE(MatchesMask(Repeat("xa", 30), Repeat("*a", 30)));
    EXPECT_FALSE(MatchesMask(Repeat("a", 29), Repeat("*a", 30)));
}

TEST(MaskTest, RefusesAThirtyFirstStarLedItem) {
    struct TCase {
        std::string Mask;
        int Position;  // of the star run that exceeds the limit, from 1
    };
    const TCase cases[] = {
        {Repeat("*a", 31), 61},
        {Repeat("*a", 30) + "*", 61},
        {Repeat("**a", 30) + "x**", 92},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mask);
        try {
            TMask mask(c.Mask);
            ADD_FAILURE() << "accepted";
        } catch (const EZFException&) {
            ADD_FAILURE() << "raised the archiver's exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.ClassName(), "Exception");
            EXPECT_EQ(e.Message(), "'" + c.Mask + "' is an invalid mask at (" +
                                       std::to_string(c.Position) + ")");
        }
    }
}

// Backtracking into every star would try about C(2000, 29) placements here, which never ends
// within the test's timeout. How fast the matcher is is measured in bench/mask_bench.cpp.
TEST(MaskTest, ManyStarsAgainstALongName) {
    EXPECT_FALSE(MatchesMask(std::string(2000, 'a'), Repeat("*a", 29) + "b"));
    EXPECT_TRUE(MatchesMask(std::string(2000, 'a') + "b", Repeat("*a", 29) + "b"));
}

// A plain recursive matcher over whole characters, to compare against on every small case.
bool ReferenceMatch(const std::vector<std::string>& name, size_t n,
                    const std::vector<std::string>& mask, size_t m) {
    if (m == mask.size()) return n == name.size();
    if (mask[m] == "*") {
        return ReferenceMatch(name, n, mask, m + 1) ||
               (n < name.size() && ReferenceMatch(name, n + 1, mask, m));
    }
    if (n == name.size()) return false;
    bool same = mask[m] == "?" || mask[m] == name[n] ||
                (mask[m].size() == 1 && name[n].size() == 1 &&
                 std::toupper(static_cast<unsigned char>(mask[m][0])) ==
                     std::toupper(static_cast<unsigned char>(name[n][0])));
    return same && ReferenceMatch(name, n + 1, mask, m + 1);
}

TEST(MaskTest, AgreesWithAPlainMatcherOnEveryShortMaskAndName) {
    const std::vector<std::string> maskSymbols = {"a", "B", "\xC3\xA9", "?", "*"};
    const std::vector<std::string> nameSymbols = {"A", "b", "\xC3\xA9", "c"};
    auto allStrings = [](const std::vector<std::string>& symbols, int maxLength) {
        std::vector<std::vector<std::string>> result = {{}};
        for (size_t i = 0; i < result.size(); ++i) {
            if (static_cast<int>(result[i].size()) == maxLength) continue;
            for (const std::string& s : symbols) {
                auto longer = result[i];
                longer.push_back(s);
                result.push_back(std::move(longer));
            }
        }
        return result;
    };
    auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) text += part;
        return text;
    };
    auto names = allStrings(nameSymbols, 4);
    for (const auto& maskParts : allStrings(maskSymbols, 5)) {
        // A "?" right after a star is dropped, as the mask compiler does.
        std::vector<std::string> reference;
        for (const std::string& part : maskParts) {
            if (part == "?" && !reference.empty() && reference.back() == "*") continue;
            reference.push_back(part);
        }
        TMask mask(join(maskParts));
        for (const auto& nameParts : names) {
            if (mask.Matches(join(nameParts)) != ReferenceMatch(nameParts, 0, reference, 0)) {
                ADD_FAILURE() << "mask '" << join(maskParts) << "' name '" << join(nameParts)
                              << "'";
                return;
            }
        }
    }
}

}  // namespace
}  // namespace zipengine
