// The framework's printf-like formatting, type-safe: arguments are strings or integers and a
// placeholder that does not fit its argument raises EConvertError instead of reading garbage.
// Only the format string is interpreted; an argument is inserted as it is, so a file name that
// contains "%s" never becomes a placeholder.
//
//     platform::Format("File \"%s\" not found", {name});
//     platform::Format("%5d", {12});         // "   12"
//     platform::Format("%.3u", {7u});        // "007"
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// One argument of Format: a string or a (64-bit) integer.
class FormatArg {
public:
    FormatArg(std::string_view text) : FValue(std::string(text)) {}
    FormatArg(const std::string& text) : FValue(text) {}
    FormatArg(const char* text) : FValue(std::string(text)) {}
    FormatArg(int value) : FValue(int64_t{value}) {}
    FormatArg(long value) : FValue(int64_t{value}) {}
    FormatArg(long long value) : FValue(int64_t{value}) {}
    FormatArg(unsigned value) : FValue(uint64_t{value}) {}
    FormatArg(unsigned long value) : FValue(uint64_t{value}) {}
    FormatArg(unsigned long long value) : FValue(uint64_t{value}) {}

    const std::variant<std::string, int64_t, uint64_t>& Value() const { return FValue; }

private:
    std::variant<std::string, int64_t, uint64_t> FValue;
};

// Formats with the conversions %s, %d, %u, %x and %%, each with an optional "-" flag (align
// left), width (pad with spaces) and precision ("%5d", "%.2d", "%.3u", "%-10s"); the conversion
// letter may be upper case. For integers the precision is the minimum number of digits, zero
// padded after any "-"; for %s it is the maximum number of characters. Width and precision count
// UTF-8 characters, not bytes, and are at most 65535. %x prints upper-case digits; %u and %x
// print a negative integer as its 64-bit two's complement. Arguments left over are ignored.
// Raises EConvertError with "Format '<format>' invalid or incompatible with argument" when a
// placeholder is malformed or unknown, lacks an argument or does not fit its argument's type.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

// The process-wide decimal separator, initialised on first use from the user's locale
// (LC_NUMERIC of the environment; "." when that locale is unavailable or its separator is not
// ASCII). The process's C locale is neither read nor changed.
char DecimalSeparator();
// Changes the separator for the whole process; safe to call from any thread.
void SetDecimalSeparator(char separator);

// value in fixed notation with `decimals` (0 to 18) decimals and DecimalSeparator(), as the
// framework does: rounded to 15 significant digits, then half away from zero ("2.725" with 2
// decimals gives "2.73"); no "-" on a result that rounds to zero; "NAN", "INF" and "-INF".
std::string FormatFixed(double value, int decimals);

}  // namespace platform
