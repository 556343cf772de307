/*
 * Keeps the strings in a vector, and every indexed access goes through CheckIndex, which raises
 * EListError before the vector is touched. Assign takes a copy of the source's lines, then
 * rebuilds this list through the virtual Clear and Add, so a derived list's overrides see each
 * line.
 */
#include "platform/string_list.h"

#include "platform/exception.h"
#include "platform/format.h"
#include "platform/text.h"

namespace platform {

const std::string& TStringList::Strings(int index) const {
    CheckIndex(index);
    return FStrings[static_cast<size_t>(index)];
}

int TStringList::Add(const std::string& s) {
    FStrings.push_back(s);
    return Count() - 1;
}

void TStringList::Put(int index, const std::string& s) {
    CheckIndex(index);
    FStrings[static_cast<size_t>(index)] = s;
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    FStrings.erase(FStrings.begin() + index);
}

void TStringList::Clear() {
    FStrings.clear();
}

int TStringList::IndexOf(const std::string& s) {
    for (int i = 0; i < Count(); ++i) {
        const std::string& item = FStrings[static_cast<size_t>(i)];
        // With CaseSensitive() off, "*.dat" matches "*.DAT" through SameText; the first match
        // wins, so later duplicates are never reported.
        if (FCaseSensitive ? item == s : SameText(item, s)) return i;
    }
    return -1;
}

void TStringList::Assign(const TPersistent& source) {
    const auto* list = dynamic_cast<const TStringList*>(&source);
    if (list == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning a list to itself changes nothing, so Clear and Add are not called.
    if (list == this) return;
    std::vector<std::string> lines = list->FStrings;
    Clear();
    for (const std::string& line : lines) Add(line);
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
}

}  // namespace platform
