/*
 * Implements printf-like formatting over a fixed set of argument types, plus fixed-notation output
 * of doubles with a process-wide decimal separator. Format scans the format string once and copies
 * plain characters. For each placeholder it reads the flag, width and precision with ReadNumber,
 * takes the next argument, converts it through FormatInteger or the string branch, then pads it by
 * character count. FormatFixed gets 15 significant digits from to_chars, rounds that digit string
 * itself and lays it out around DecimalSeparator(). The separator lives in one atomic that is read
 * from the locale on first use and can be replaced by SetDecimalSeparator.
 */
#include "platform/format.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/exception.h"
#include "platform/text.h"

namespace platform {

namespace {

// ReadNumber stops as soon as the running value passes this bound, which also keeps the int from
// overflowing on a long run of digits.
constexpr int kMaxWidth = 65535;

// Every rejection in Format goes through here, so the message quotes the whole format string
// rather than the offending placeholder.
[[noreturn]] void InvalidFormat(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) +
                        "' invalid or incompatible with argument");
}

// 24 bytes hold the 20 decimal digits of the largest uint64_t. to_chars writes lower-case hex, and
// only a to f are changed, so decimal text passes through as it is: 255 in base 16 gives "ff",
// then "FF".
std::string Digits(uint64_t value, int base) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, base);
    std::string text(buffer, result.ptr);
    if (base == 16) {
        std::transform(text.begin(), text.end(), text.begin(), [](char c) {
            return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
        });
    }
    return text;
}

// A negative integer for %u and %x takes its 64-bit two's complement.
std::string FormatInteger(const FormatArg& arg, char type, int precision, std::string_view format) {
    const auto& value = arg.Value();
    bool negative = false;
    uint64_t magnitude = 0;
    // Only %d with a negative value takes the sign branch; every other integer case casts straight
    // to uint64_t.
    if (const auto* number = std::get_if<int64_t>(&value)) {
        if (type == 'd' && *number < 0) {
            negative = true;
            // Unsigned subtraction from zero gives the magnitude even for the smallest int64_t,
            // whose negation would overflow as int64_t: -9223372036854775808 gives
            // 9223372036854775808.
            magnitude = uint64_t{0} - static_cast<uint64_t>(*number);
        } else {
            magnitude = static_cast<uint64_t>(*number);
        }
    } else if (const auto* unsignedNumber = std::get_if<uint64_t>(&value)) {
        magnitude = *unsignedNumber;
    } else {
        // A string argument under %d, %u or %x.
        InvalidFormat(format);
    }
    std::string digits = Digits(magnitude, type == 'x' ? 16 : 10);
    // Zeros pad the digits only, before the sign is added: -7 with %.3d gives "-007". A precision
    // of 0 or -1 leaves the digits alone, so 0 still prints "0".
    if (precision > static_cast<int>(digits.size())) {
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    }
    return negative ? "-" + digits : digits;
}

// Width and precision count characters, so a multi-byte character is never cut in half.
size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += CharLength(text, i)) ++count;
    return count;
}

std::string FirstCharacters(std::string_view text, size_t count) {
    size_t end = 0;
    // Stops at the end of the text or after count characters, whichever comes first; a count of 0
    // gives an empty string.
    for (; end < text.size() && count > 0; --count) end += CharLength(text, end);
    return std::string(text.substr(0, end));
}

// Reads the digits at format[pos] into `number`; false when they exceed kMaxWidth.
bool ReadNumber(std::string_view format, size_t& pos, int& number) {
    // Reset first, so a missing number reads as 0 and pos stays put; "%.s" therefore has precision
    // 0 and prints no characters of its string.
    number = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
        number = number * 10 + (format[pos++] - '0');
        if (number > kMaxWidth) return false;
    }
    return true;
}

char LocaleDecimalSeparator() {
    char separator = '.';
    // An empty locale name takes LC_NUMERIC from the environment; the private locale object is
    // freed once the radix character has been read.
    locale_t locale = newlocale(LC_NUMERIC_MASK, "", locale_t{});
    if (locale != locale_t{}) {
        const char* radix = nl_langinfo_l(RADIXCHAR, locale);
        // A separator outside ASCII cannot be one byte of UTF-8 text; keep "." then.
        if (radix != nullptr && radix[0] != '\0' && static_cast<unsigned char>(radix[0]) < 0x80 &&
            radix[1] == '\0') {
            separator = radix[0];
        }
        freelocale(locale);
    }
    return separator;
}

std::atomic<char>& DecimalSeparatorSetting() {
    // A function-local static, so the locale is queried once, on the first call of either
    // DecimalSeparator or SetDecimalSeparator, and its initialisation is thread-safe.
    static std::atomic<char> separator{LocaleDecimalSeparator()};
    return separator;
}

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    // Arguments are used in order, one per placeholder; %% uses none.
    const FormatArg* next = args.begin();
    size_t pos = 0;
    while (pos < format.size()) {
        char c = format[pos++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (pos < format.size() && format[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        // Only one "-" flag is recognised: in "%--5d" the second "-" is read as the conversion
        // letter and rejected.
        bool leftAlign = pos < format.size() && format[pos] == '-';
        if (leftAlign) ++pos;
        int width = 0;
        int precision = -1;
        if (!ReadNumber(format, pos, width)) InvalidFormat(format);
        if (pos < format.size() && format[pos] == '.') {
            ++pos;
            if (!ReadNumber(format, pos, precision)) InvalidFormat(format);
        }
        // A "%" at the end of the format, or more placeholders than arguments, is rejected before
        // any argument is read.
        if (pos >= format.size() || next == args.end()) InvalidFormat(format);
        // Lower-casing makes %S, %D, %U and %X behave as their lower-case forms; %X still prints
        // upper-case digits.
        char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[pos++])));
        const FormatArg& arg = *next++;

        std::string text;
        if (type == 's') {
            const auto* value = std::get_if<std::string>(&arg.Value());
            if (value == nullptr) InvalidFormat(format);
            text =
                precision >= 0 ? FirstCharacters(*value, static_cast<size_t>(precision)) : *value;
        } else if (type == 'd' || type == 'u' || type == 'x') {
            text = FormatInteger(arg, type, precision, format);
        } else {
            InvalidFormat(format);
        }
        // A two-byte character under %3s counts as one character and gets two spaces.
        size_t length = CharacterCount(text);
        if (length < static_cast<size_t>(width)) {
            std::string padding(static_cast<size_t>(width) - length, ' ');
            text = leftAlign ? text + padding : padding + text;
        }
        out += text;
    }
    return out;
}

char DecimalSeparator() {
    return DecimalSeparatorSetting().load(std::memory_order_relaxed);
}

void SetDecimalSeparator(char separator) {
    DecimalSeparatorSetting().store(separator, std::memory_order_relaxed);
}

std::string FormatFixed(double value, int decimals) {
    // NaN and infinities are handled first, because the parsing below expects to_chars output that
    // contains an 'e'.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Negative counts become 0 and counts above 18 become 18.
    decimals = std::clamp(decimals, 0, 18);

    // Round to 15 significant digits first, as the framework does, so that 2.725 (stored as
    // 2.72499...) gives 2.73 like the decimal number the user wrote.
    char buffer[32];
    // Precision 14 in scientific form gives one digit before the point and 14 after it, 15
    // significant digits in all.
    auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, 14);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    bool negative = text[0] == '-';
    if (negative) text.remove_prefix(1);
    size_t e = text.find('e');
    // Collects the 15 digits without the point: 2.725 gives "272500000000000" with exponent 0.
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    // from_chars does not accept the leading '+' that to_chars writes on a non-negative exponent.
    if (exponentText[0] == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // Keep the digits down to the last decimal, rounding half away from zero.
    int integerDigits = exponent + 1;
    // keep is how many leading digits survive: the integer digits plus the decimals. For 2.725
    // with 2 decimals, keep is 3, and the '5' at index 3 rounds "272" up to "273".
    int keep = integerDigits + decimals;
    // The value lies entirely below half of the last decimal and prints as zero: 0.0009 with 2
    // decimals has exponent -4 and keep -1. A keep of exactly 0 still rounds below, so 0.005 gives
    // 0.01.
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        bool roundUp = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        // The carry moves left through nines: "2996" cut to 3 digits becomes "300".
        for (size_t i = digits.size(); roundUp && i-- > 0;) {
            roundUp = digits[i] == '9';
            digits[i] = roundUp ? '0' : static_cast<char>(digits[i] + 1);
        }
        // A carry past the first digit adds a leading 1 and one more integer digit: 9.995 with 2
        // decimals becomes "1000" and prints 10.00.
        if (roundUp) {
            digits.insert(digits.begin(), '1');
            ++integerDigits;
        }
    }
    // Positions outside the kept digits read as '0'. These are the integer places beyond 15 digits
    // of a large value, and the decimals before the first significant digit.
    auto digitAt = [&](int index) {
        return index >= 0 && index < static_cast<int>(digits.size())
                   ? digits[static_cast<size_t>(index)]
                   : '0';
    };

    std::string out;
    // With no integer digits the loop below adds nothing, so a single 0 stands before the
    // separator.
    if (integerDigits <= 0) out += '0';
    for (int i = 0; i < integerDigits; ++i) out += digitAt(i);
    if (decimals > 0) {
        out += DecimalSeparator();
        for (int i = 0; i < decimals; ++i) out += digitAt(integerDigits + i);
    }
    // Empty digits also count as zero, so -0.001 with 2 decimals prints 0.00 without a sign.
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    return negative && !zero ? "-" + out : out;
}

}  // namespace platform
