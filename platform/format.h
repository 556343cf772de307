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

// Formats with the conversions %s, %d, %u, %x and %%, each with an optional "-" flag, width and
// precision ("%5d", "%.2d", "%.3u", "%-10s"). Raises EConvertError with "Format '<format>'
// invalid or incompatible with argument" when a placeholder is malformed, lacks an argument or
// does not fit its argument's type.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

// The process-wide decimal separator, initialised from the user's locale (LC_NUMERIC).
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// value in fixed notation with the given number of decimals and DecimalSeparator().
std::string FormatFixed(double value, int decimals);

}  // namespace platform
