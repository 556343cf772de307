/*
 * Packs and unpacks the DOS date-time by shifts and masks on its two 16-bit words. A missing file
 * age (-1) is replaced by the current one.
 */
#include "zipengine/format/dos_time.h"

#include "platform/file_system.h"

namespace zipengine {

TDosDateTime DecodeDosDateTime(uint32_t dateTime) {
    uint16_t date = DosDateWord(dateTime);
    uint16_t time = DosTimeWord(dateTime);
    return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
            time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

uint32_t EncodeDosDateTime(const TDosDateTime& parts) {
    auto date = static_cast<uint16_t>((parts.Year - 1980) << 9 | parts.Month << 5 | parts.Day);
    // Odd seconds are lost: 59 is stored as 29 and decodes as 58.
    auto time = static_cast<uint16_t>(parts.Hour << 11 | parts.Minute << 5 | parts.Second / 2);
    return MakeDosDateTime(date, time);
}

int32_t DosDateTimeOrNow(int32_t fileAge) {
    return fileAge != -1 ? fileAge : platform::CurrentFileDate();
}

}  // namespace zipengine
