/*
 * Tests Format, a printf-like formatter that takes typed FormatArg values and throws EConvertError
 * for any placeholder it cannot honour. Also tests FormatFixed, which prints a double with a fixed
 * number of decimals. FormatFixed's separator is a process setting, read once from the user's
 * locale and changed with SetDecimalSeparator. That setting is independent of the C library's
 * global locale. DecimalSeparatorGuard puts it back after a test changes it.
 */
#include "platform/format.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/exception.h"

namespace platform {
namespace {

TEST(FormatTest, FormatsEachConversion) {
    // Integers are 64-bit. %u and %x read a negative value as its unsigned 64-bit pattern, so -1
    // gives 18446744073709551615 or sixteen upper-case F's. Precision pads digits with zeros after
    // the sign (-5 at .3 gives -005), and width pads the field with spaces. %.2s and width count
    // UTF-8 characters, not bytes. %S and %D act as %s and %d, and extra arguments are ignored.
    const std::pair<std::string, std::string> cases[] = {
        {Format("%.3u", {7u}), "007"},
        {Format("%.2d", {5}), "05"},
        {Format("%.2d", {100}), "100"},
        {Format("%5d", {12}), "   12"},
        {Format("%.3d", {1}), "001"},
        {Format("%.3d", {-5}), "-005"},
        {Format("%6.3d|", {-7}), "  -007|"},
        {Format("%-5d|", {12}), "12   |"},
        {Format("%.0d", {0}), "0"},
        {Format("%d", {std::numeric_limits<int64_t>::min()}), "-9223372036854775808"},
        {Format("%d", {uint64_t{5000000000}}), "5000000000"},
        {Format("%u", {std::numeric_limits<uint64_t>::max()}), "18446744073709551615"},
        {Format("%u", {-1}), "18446744073709551615"},
        {Format("%x", {255}), "FF"},
        {Format("%.4x", {255u}), "00FF"},
        {Format("%x", {-1}), "FFFFFFFFFFFFFFFF"},
        {Format("%s", {"abc"}), "abc"},
        {Format("%5s|%-5s|", {"ab", "cd"}), "   ab|cd   |"},
        {Format("%.2s", {"abcdef"}), "ab"},
        {Format("%.2s|%4s", {"\xC3\xA9\xC3\xA8\xC3\xA0", "\xC3\xA9"}),
         "\xC3\xA9\xC3\xA8|   \xC3\xA9"},
        {Format("%S and %D", {"upper", 3}), "upper and 3"},
        {Format("100%% of %d%%", {5}), "100% of 5%"},
        {Format("no placeholders", {}), "no placeholders"},
        {Format("%s", {"used", "ignored", 5}), "used"},
        {Format("Invalid compressed size, rfs.size = %d, count = %d",
                {int64_t{4294967296}, int64_t{12}}),
         "Invalid compressed size, rfs.size = 4294967296, count = 12"},
        {Format("%s: %s", {std::string("VidAzove"), std::string_view("Cannot open file")}),
         "VidAzove: Cannot open file"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index tells which case failed, since each Format call ran when the array was built.
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].first, cases[i].second);
    }
}

// Arguments are inserted as they are, so a "%" inside one is never read as a placeholder.
TEST(FormatTest, InsertsArgumentsWithoutInterpretingThem) {
    EXPECT_EQ(Format("File \"%s\" not found", {"C:\\50%s.dat"}), "File \"C:\\50%s.dat\" not found");
    EXPECT_EQ(Format("%s%d", {"%d", 5}), "%d5");
    EXPECT_EQ(Format("%s", {"100%"}), "100%");
}

// Every bad placeholder, whatever the cause, must throw EConvertError with the same message, which
// quotes the format.
TEST(FormatTest, RejectsBadPlaceholders) {
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
    };
    const Case cases[] = {
        // an argument of the wrong type
        {"%d", {"text"}},
        {"%x", {"text"}},
        {"%s", {5}},
        // an argument missing
        {"%s and %s", {"a"}},
        {"%d", {}},
        // a lone "%" at the end, or a placeholder cut off
        {"100%", {5}},
        {"%-", {5}},
        {"%5.", {5}},
        // conversions, index specifiers and widths from arguments that we do not support
        {"%q", {5}},
        {"%f", {5}},
        {"%0:s", {"a"}},
        {"%*d", {5, 5}},
        // a width nobody means
        {"%99999999d", {5}},
    };
    // Format takes a braced list, so each case's vector is spread into a list of 0, 1 or 2
    // elements; no case here has more.
    auto format = [](const Case& c) {
        switch (c.args.size()) {
            case 0:
                return Format(c.format, {});
            case 1:
                return Format(c.format, {c.args[0]});
            default:
                return Format(c.format, {c.args[0], c.args[1]});
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        try {
            format(c);
            // Reached only when Format returned instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Format '" + std::string(c.format) +
                                       "' invalid or incompatible with argument");
            EXPECT_EQ(e.ClassName(), "EConvertError");
        }
    }
}

// Restores the decimal separator a test changes.
class DecimalSeparatorGuard {
public:
    // Saves the separator before setting the new one, and the destructor restores it even when the
    // test leaves early, as GTEST_SKIP does.
    explicit DecimalSeparatorGuard(char separator) : FOld(DecimalSeparator()) {
        SetDecimalSeparator(separator);
    }
    ~DecimalSeparatorGuard() { SetDecimalSeparator(FOld); }

private:
    char FOld;
};

TEST(FormatFixedTest, RoundsHalfAwayFromZeroAtTheDecimalsGiven) {
    DecimalSeparatorGuard separator('.');
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // Halves round away from zero on the decimal value as written: 2.725 is stored just below that
    // but still gives 2.73. A negative value that rounds to zero loses its sign, negative decimals
    // act as 0, and NaN and infinities print as NAN and -INF.
    const Case cases[] = {
        {2.72, 2, "2.72"},
        {2.725, 2, "2.73"},  // the double is 2.72499..., the user wrote 2.725
        {0.005, 2, "0.01"},
        {9.995, 2, "10.00"},
        {-1.5, 0, "-2"},
        {0.5, 0, "1"},
        {0.4, 0, "0"},
        {-0.001, 2, "0.00"},  // no "-0.00"
        {0.0, 3, "0.000"},
        {1234567.891, 1, "1234567.9"},
        {0.000123, 5, "0.00012"},
        {1e20, 0, "100000000000000000000"},
        {12.5, -3, "13"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "NAN"},
        {-std::numeric_limits<double>::infinity(), 2, "-INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected);
    }
}

TEST(FormatFixedTest, UsesTheProcessSeparatorAndNotTheGlobalLocale) {
    {
        DecimalSeparatorGuard separator(',');
        EXPECT_EQ(DecimalSeparator(), ',');
        EXPECT_EQ(FormatFixed(2.72, 2), "2,72");
    }
    // A comma locale set globally (as a GUI toolkit may do) must not leak into the output.
    std::string oldLocale = setlocale(LC_ALL, nullptr);
    if (setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    DecimalSeparatorGuard separator('.');
    std::string text = FormatFixed(2.72, 2);
    setlocale(LC_ALL, oldLocale.c_str());
    EXPECT_EQ(text, "2.72");
}

// The separator is read once per process, so each case runs in a new process.
TEST(DecimalSeparatorTest, StartsFromTheUserLocale) {
    // threadsafe runs each death test in a freshly started process, so each child reads LC_ALL
    // anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with the separator's character code, which EXPECT_EXIT compares with '.' or
    // ','.
    auto separatorUnder = [](const char* locale) {
        setenv("LC_ALL", locale, 1);
        std::exit(static_cast<unsigned char>(DecimalSeparator()));
    };
    EXPECT_EXIT(separatorUnder("C"), testing::ExitedWithCode('.'), "");
    // An unknown locale falls back to '.'.
    EXPECT_EXIT(separatorUnder("no_SUCH.locale"), testing::ExitedWithCode('.'), "");
    // newlocale checks that the Turkish locale is installed before a comma is expected from it.
    locale_t turkish = newlocale(LC_NUMERIC_MASK, "tr_TR.UTF-8", locale_t{});
    if (turkish == locale_t{}) GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    freelocale(turkish);
    EXPECT_EXIT(separatorUnder("tr_TR.UTF-8"), testing::ExitedWithCode(','), "");
}

}  // namespace
}  // namespace platform
