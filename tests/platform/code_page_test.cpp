/*
 * Tests the conversion between UTF-8 names and the OEM code page, which the platform code takes
 * from the system.reg hive of a temporary Wine prefix. Each test writes a hive through FPrefix,
 * then checks OemCodePage or the conversions through ToOem and FromOem. The cases cover how hive
 * values fall back to 437, how characters with no exact byte turn into lookalikes or "_", a round
 * trip of all 256 bytes, a code page change between calls, and conversion on several threads at
 * once.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

// The empty string adds no OEMCP value, which leaves a hive with only the key and its ACP line.
std::string CodePageHive(const std::string& oemcp) {
    return "WINE REGISTRY Version 2\n"
           "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage] 1700000000\n"
           "\"ACP\"=\"1252\"\n" +
           oemcp + "\n";
}

// CharToOem changes its argument in place; taking a copy and returning it lets a case compare the
// result in one expression.
std::string ToOem(std::string text) {
    CharToOem(text);
    return text;
}

std::string FromOem(std::string text) {
    OemToChar(text);
    return text;
}

// gtest builds a new fixture for each test, so each test starts with its own FPrefix; the first
// check below expects 437 before any hive is written.
class CodePageTest : public testing::Test {
protected:
    testsupport::TempWinePrefix FPrefix;
};

TEST_F(CodePageTest, TakesTheOemCodePageFromTheHive) {
    EXPECT_EQ(OemCodePage(), 437);  // no system.reg at all
    // Besides a missing hive, the value name is matched without regard to case, and numbers iconv
    // lacks, EBCDIC, trailing junk, an empty string and a dword all give 437.
    const std::pair<const char*, int> cases[] = {
        {"\"OEMCP\"=\"850\"", 850},
        {"\"oemcp\"=\"852\"", 852},
        {"\"OEMCP\"=\"437\"", 437},
        {"\"OEMCP\"=\"99999\"", 437},  // iconv does not know it
        {"\"OEMCP\"=\"500\"", 437},    // EBCDIC: ASCII would not stay ASCII
        {"\"OEMCP\"=\"850x\"", 437},
        {"\"OEMCP\"=\"\"", 437},
        {"\"OEMCP\"=dword:00000352", 437},  // not a string
        {"", 437},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        // Each case rewrites the hive and reads it again, so OemCodePage cannot keep the value it
        // read first, or the 852 case would still see 850.
        FPrefix.WriteSystemReg(CodePageHive(value));
        EXPECT_EQ(OemCodePage(), expected);
    }
}

// No hive is written here, so conversion uses 437. Lookalikes of "/", "\", "?" and the quote mark
// become "_" rather than those characters, and each byte that is not UTF-8 becomes one "_":
// "\xFF\xC3" gives "__".
TEST_F(CodePageTest, ConvertsNamesToCodePage437) {
    const std::pair<const char*, const char*> cases[] = {
        {"Data\\Sub/File 1.dat", "Data\\Sub/File 1.dat"},  // ASCII stays as it is
        {"R\u00e9sum\u00e9.txt", "R\x82sum\x82.txt"},
        {"\u00df\u00f1\u00c7", "\xE1\xA4\x80"},
        {"\u0142\u00f3d\u017a.dat", "l\xA2\x64z.dat"},  // ó exists, ł and ź are transliterated
        {"price \u20ac.txt", "price EUR.txt"},
        {"\u4e2d\u6587.txt", "__.txt"},                               // nothing close
        {"a\u2215b\uff3cc.txt", "a_b_c.txt"},                         // would turn into "/" and "\"
        {"what\uff1f \u201cquoted\u201d.txt", "what_ _quoted_.txt"},  // "?" and '"'
        {"bad\xFF\xC3.txt", "bad__.txt"},                             // not UTF-8
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ToOem(text), expected);
    }
    EXPECT_EQ(FromOem("R\x82sum\x82.txt"), "R\u00e9sum\u00e9.txt");
    EXPECT_EQ(FromOem("Data\\Sub/x"), "Data\\Sub/x");
}

// substr(0x20, 0x5F) covers the 95 bytes 0x20 to 0x7E. If no byte fell back to "_", the first "_"
// sits where it does in the input, and ToOem gives back all 256 bytes.
TEST_F(CodePageTest, EveryOemByteHasACharacterAndComesBack) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    std::string text = FromOem(all);
    EXPECT_EQ(text.substr(0x20, 0x5F), all.substr(0x20, 0x5F));
    EXPECT_EQ(text.find('_'), all.find('_'));  // no byte fell back to "_"
    EXPECT_EQ(ToOem(text), all);
}

// The same byte 0x9B reads differently under 850 and 437, so the code page is looked up again
// after each hive change.
TEST_F(CodePageTest, UsesTheCodePageTheHiveNames) {
    FPrefix.WriteSystemReg(CodePageHive("\"OEMCP\"=\"850\""));
    EXPECT_EQ(ToOem("\u00f8"), "\x9B");  // CP437 has no ø
    EXPECT_EQ(FromOem("\x9B"), "\u00f8");
    FPrefix.WriteSystemReg(CodePageHive("\"OEMCP\"=\"437\""));
    EXPECT_EQ(ToOem("\u00f8"), "o");
    EXPECT_EQ(FromOem("\x9B"), "\u00a2");
}

// Each thread counts into its own slot of failures, so no counter is shared between threads; 4
// threads run 500 round trips each.
TEST_F(CodePageTest, ConvertsOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4);
    for (int& failed : failures) {
        threads.emplace_back([&failed] {
            for (int i = 0; i < 500; ++i) {
                if (ToOem("caf\u00e9 \u0142") != "caf\x82 l" || FromOem("caf\x82") != "caf\u00e9") {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace platform
