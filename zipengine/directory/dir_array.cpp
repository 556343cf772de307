#include "zipengine/directory/dir_array.h"

#include <algorithm>
#include <utility>

#include "platform/text.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

std::string NameKey(const std::string& name) {
    return platform::AnsiLowerCase(name);
}

}  // namespace

TZFDirArray::TZFDirArray(const platform::TComponent* archiver) : FArchiver(archiver) {}

void TZFDirArray::CheckIndex(int index, int nativeError) const {
    if (index < 0 || index >= FCount) throw EZFException(nativeError, FArchiver);
}

void TZFDirArray::Clear() {
    std::fill(FItems.begin(), FItems.begin() + FCount, TDirItem{});
    FCount = 0;
    FNames.Clear();
}

void TZFDirArray::SetCount(int n) {
    if (n < 0) throw EZFException(neNegativeCount, FArchiver);
    if (n == 0) {
        std::vector<TDirItem>().swap(FItems);
        FCapacity = 0;
        FCount = 0;
        FNames.Clear();
        return;
    }
    const int32_t oldCapacity = FCapacity;
    if (n > FCapacity) {
        FGrowthStep = std::min(FGrowthStep * 2, FGrowthStepLimit);
        int32_t newCapacity = std::max(FCapacity + FGrowthStep, n);
        FItems.reserve(newCapacity);
        FItems.resize(newCapacity);
        FCapacity = newCapacity;
    }
    // Slots beyond the count may still hold items dropped earlier: a new item must not inherit
    // their extra fields, Zip64 values or stream. Slots past the old capacity are new already.
    if (n > FCount) {
        std::fill(FItems.begin() + FCount, FItems.begin() + std::min(n, oldCapacity), TDirItem{});
    }
    while (FNames.Count() > n) FNames.Delete(FNames.Count() - 1);
    FCount = n;
}

TDirItem TZFDirArray::GetItem(int index) const {
    CheckIndex(index, neGetItemIndex);
    return FItems[index];
}

TDirItem& TZFDirArray::ItemRef(int index) {
    CheckIndex(index, neItemRefIndex);
    return FItems[index];
}

const TDirItem& TZFDirArray::ItemRef(int index) const {
    CheckIndex(index, neItemRefIndex);
    return FItems[index];
}

void TZFDirArray::SetItem(int index, const TDirItem& item) {
    CheckIndex(index, neSetItemIndex);
    if (index > FNames.Count()) throw EZFException(neSetItemNameIndex, FArchiver);
    TDirItem copy = item;
    std::string key = NameKey(item.StoredName);
    if (index < FNames.Count()) {
        FNames.SetString(index, key);
    } else {
        FNames.Add(key);
    }
    FItems[index] = std::move(copy);
}

bool TZFDirArray::FindName(const std::string& name, int& index) {
    index = FNames.IndexOf(NameKey(name));
    return index >= 0;
}

void TZFDirArray::Rename(int index, const std::string& newName) {
    CheckIndex(index, neRenameIndex);
    std::string oldKey = NameKey(FItems[index].StoredName);
    std::string newKey = NameKey(newName);
    // Look at the item's own position rather than through the lookup, which finds only the last
    // of equal names: an archive may hold the same name twice, or several empty names. When the
    // index ends just before this item, the item is not named yet and its name is appended.
    if (index < FNames.Count() && platform::SameText(FNames[index], oldKey)) {
        FNames.SetString(index, newKey);
    } else if (index == FNames.Count()) {
        FNames.Add(newKey);
    } else {
        throw EZFException(neRenameNameIndex, FArchiver);
    }
    FItems[index].StoredName = newName;
}

void TZFDirArray::Delete(int index) {
    CheckIndex(index, neDeleteIndex);
    // Position index of the name index belongs to this item (not yet there for an item that was
    // never named). A lookup by name could hit another item of the same name instead.
    if (index < FNames.Count()) FNames.Delete(index);
    std::move(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
    // The vacated last slot lets go of its strings, extra blocks and stream at once.
    FItems[FCount - 1] = TDirItem{};
    SetCount(FCount - 1);
}

void TZFDirArray::Assign(const TZFDirArray& source) {
    if (&source == this) return;
    Clear();
    SetCount(source.FCount);
    for (int i = 0; i < source.FCount; ++i) SetItem(i, source.FItems[i]);
}

}  // namespace zipengine
