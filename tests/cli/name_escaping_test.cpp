#include "cli/name_escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace zipengine::cli {
namespace {

// Bytes that no archive read through the OEM code page can hold today, but names stored as
// UTF-8 by other tools can: C1 controls and bytes that are not UTF-8.
TEST(NameEscapingTest, ControlsAndStrayBytesBecomeEscapesAndCharactersStay) {
    struct TCase {
        std::string Text;
        std::string Terminal;  // EscapeForTerminal
        std::string Name;      // EscapeName
    };
    const TCase cases[] = {
        {"a\x1b[31mred\x07", "a\\x1b[31mred\\a", "a\\x1b[31mred\\a"},
        {std::string("nul\0.txt", 8), "nul\\x00.txt", "nul\\x00.txt"},
        {"del\x7f", "del\\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "31m \xc2\xa0nbsp",
         "csi\\xc2\\x9b31m \xc2\xa0nbsp", "csi\\xc2\\x9b31m \xc2\xa0nbsp"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9", "latin1 \\xe9t\\xe9"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80, cut \xe2\x82",
         "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80, cut \\xe2\\x82",
         "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80, cut \\xe2\\x82"},
        {"dir\\file", "dir\\file", "dir\\\\file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Terminal);
        EXPECT_EQ(EscapeForTerminal(c.Text), c.Terminal);
        EXPECT_EQ(EscapeName(c.Text), c.Name);
    }
    EXPECT_EQ(EscapeLinesForTerminal("one\r\ntwo\x1b\nthree"), "one\ntwo\\x1b\nthree");
}

}  // namespace
}  // namespace zipengine::cli
