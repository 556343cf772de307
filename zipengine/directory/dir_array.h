// The archive's directory in memory: a growable array of directory items with a
// case-insensitive index of their stored names, so that asking whether a name is already in the
// archive does not scan the items. Position i of the name index holds the lower-cased name of
// item i; the operations that add, rename or remove an item keep the two in step.
//
// Slots are allocated in growing steps (1000 for the first item, then 2000, 4000, 8000 and at
// most 10000 more at a time) and kept when the count shrinks, except that a count of 0 releases
// them all. A slot that the count grows back into always starts as a default item.
//
//     TZFDirArray directory(&archiver);
//     directory.SetCount(directory.Count() + 1);
//     int index = directory.Count() - 1;
//     directory.ItemRef(index).Pending = 1;
//     directory.Rename(index, "Data/A.dat");     // also enters the name in the index
//     int found;
//     if (directory.FindName("data/a.DAT", found)) ...   // found == index
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "zipengine/directory/dir_item.h"
#include "zipengine/directory/hashed_string_list.h"

namespace zipengine {

class TZFDirArray {
public:
    // Native errors of the raise sites here. The index errors give "Index out of bounds", the
    // name-index errors "Hashed list of file names is invalid".
    static constexpr int neSetItemIndex = 1;
    static constexpr int neGetItemIndex = 2;
    static constexpr int neItemRefIndex = 3;
    static constexpr int neDeleteIndex = 4;
    static constexpr int neRenameIndex = 21;
    static constexpr int neNegativeCount = 24;
    static constexpr int neSetItemNameIndex = 58;
    static constexpr int neRenameNameIndex = 59;

    // An empty array; `archiver` (may be null) names the component in the messages of errors.
    explicit TZFDirArray(const platform::TComponent* archiver = nullptr);
    TZFDirArray(const TZFDirArray&) = delete;
    TZFDirArray& operator=(const TZFDirArray&) = delete;

    // The number of items in use (indices 0 to Count() - 1).
    int Count() const { return FCount; }
    // The number of allocated slots.
    int Capacity() const { return FCapacity; }

    // Resets every item in use, empties the name index and sets the count to 0; the slots stay.
    void Clear();

    // Sets the count to n. Growing past the capacity allocates the next growth step (or n
    // slots, when more); slots that the count grows over start as default items. n = 0
    // releases every slot and empties the name index; a smaller n drops the names of the items
    // beyond it. It enters no names: a new item is named with Rename or SetItem. A negative n
    // raises "Index out of bounds".
    void SetCount(int n);

    // A copy of item index; "Index out of bounds" unless 0 <= index < Count().
    TDirItem GetItem(int index) const;
    // The slot itself, for changes in place; a change of StoredName must go through Rename.
    // "Index out of bounds" unless 0 <= index < Count().
    TDirItem& ItemRef(int index);
    const TDirItem& ItemRef(int index) const;

    // Stores a copy of item at index and enters its lower-cased name in the name index at that
    // position (appended when the index ends there). "Index out of bounds" unless
    // 0 <= index < Count(); "Hashed list of file names is invalid" when the name index ends
    // before index. On either error nothing changes.
    void SetItem(int index, const TDirItem& item);

    // True and the index of the item stored under name (without regard to case); else false
    // and -1. Among equal names the one entered last is found.
    bool FindName(const std::string& name, int& index);

    // Changes the stored name of item index and its name-index entry; an item whose name is not
    // yet in the index (a slot just grown into) has the new name appended there. "Index out of
    // bounds" unless 0 <= index < Count(); "Hashed list of file names is invalid" when the name
    // index is out of step at index. On either error nothing changes.
    void Rename(int index, const std::string& newName);

    // Removes item index (releasing a source stream that it owns) and its name; later items move
    // down by one. "Index out of bounds" unless 0 <= index < Count().
    void Delete(int index);

    // Makes this array an independent copy of source: items, names and count.
    void Assign(const TZFDirArray& source);

    // The name index, for checks: position i holds the lower-cased name of item i.
    const TZFHashedStringList& NameIndex() const { return FNames; }

private:
    void CheckIndex(int index, int nativeError) const;

    const platform::TComponent* FArchiver;
    std::vector<TDirItem> FItems;  // its size is the capacity
    TZFHashedStringList FNames;
    int32_t FGrowthStep = 500;
    int32_t FGrowthStepLimit = 10000;
    int32_t FCapacity = 0;
    int32_t FCount = 0;
};

}  // namespace zipengine
