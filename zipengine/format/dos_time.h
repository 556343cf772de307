// MS-DOS date-times: the 32-bit value a file's last write takes in ZIP headers, in local time,
// with the time in the low word (seconds / 2, minutes, hours) and the date in the high word
// (day, month, years since 1980).
#pragma once

#include <cstdint>

namespace zipengine {

struct TDosDateTime {
    int Year = 1980;  // 1980 to 2107
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;  // even: the format keeps two-second steps

    bool operator==(const TDosDateTime&) const = default;
};

constexpr uint16_t DosTimeWord(uint32_t dateTime) {
    return static_cast<uint16_t>(dateTime);
}
constexpr uint16_t DosDateWord(uint32_t dateTime) {
    return static_cast<uint16_t>(dateTime >> 16);
}
constexpr uint32_t MakeDosDateTime(uint16_t date, uint16_t time) {
    return uint32_t{date} << 16 | time;
}

TDosDateTime DecodeDosDateTime(uint32_t dateTime);
uint32_t EncodeDosDateTime(const TDosDateTime& parts);

// The file's DOS date-time, or the current local date and time when it has none (-1).
int32_t DosDateTimeOrNow(int32_t fileAge);

}  // namespace zipengine
