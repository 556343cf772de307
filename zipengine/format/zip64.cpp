/*
 * Decides whether the Zip64 end record and locator must come before the end record: when its
 * position or entry count reaches a mark, or any of its fields already holds one.
 */
#include "zipengine/format/zip64.h"

namespace zipengine {

bool NeedsZip64EndRecords(const TEndOfCentralDir& record, int64_t endRecordPosition,
                          int64_t entryCount) {
    return endRecordPosition >= int64_t{kMarked32} || entryCount >= int64_t{kMarked16} ||
           record.ThisDisk == kMarked16 || record.DirectoryDisk == kMarked16 ||
           record.EntriesThisDisk == kMarked16 || record.EntriesTotal == kMarked16 ||
           record.DirectorySize == kMarked32 || record.DirectoryOffset == kMarked32;
}

}  // namespace zipengine
