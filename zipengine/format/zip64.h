// When the engine's values no longer fit the 16- and 32-bit fields of the ZIP records: such a
// field is written marked (all ones) and the true value goes into a Zip64 record.
#pragma once

#include <cstdint>

#include "zipengine/format/records.h"

namespace zipengine {

// A size or offset as its 32-bit field holds it: marked at 0xFFFFFFFF or more.
constexpr uint32_t Field32(int64_t value) {
    return value >= int64_t{kMarked32} ? kMarked32 : static_cast<uint32_t>(value < 0 ? 0 : value);
}

// A count or volume number as its 16-bit field holds it: marked at 65535 or more; a negative
// number (an unknown volume) is written as 0.
constexpr uint16_t Field16(int64_t value) {
    return value >= int64_t{kMarked16} ? kMarked16 : static_cast<uint16_t>(value < 0 ? 0 : value);
}

// True when an end record written at endRecordPosition needs the Zip64 end records before it:
// at or past 4 GiB, 65535 entries or more, or any of its fields marked (so that no marked
// field is left without the record that resolves it).
bool NeedsZip64EndRecords(const TEndOfCentralDir& record, int64_t endRecordPosition,
                          int64_t entryCount);

}  // namespace zipengine
