/*
 * Maps strings to their positions in a list through a chained hash table, so IndexOf does not scan
 * the whole list. The first IndexOf creates the hash with at least 1000 buckets and fills it from
 * every string. Add and SetString update it only while it exists and is valid. Delete marks it
 * stale, and Add drops it past five strings per bucket, so the next IndexOf rebuilds it, larger if
 * needed.
 */
#include "zipengine/directory/hashed_string_list.h"

#include <algorithm>

#include "platform/text.h"

namespace zipengine {

// A size of 0 becomes one bucket, so HashOf(key) % FSize never divides by zero.
TZFStringHash::TZFStringHash(uint32_t size)
    : FBuckets(std::max<uint32_t>(size, 1)), FSize(std::max<uint32_t>(size, 1)) {}

TZFStringHash::~TZFStringHash() {
    Clear();
}

uint32_t TZFStringHash::HashOf(const std::string& key) const {
    uint32_t hash = 0;
    // Example: "AB" gives 0x41, then (0x41 << 2) ^ 0x42 = 0x146.
    for (unsigned char c : key) hash = ((hash << 2) | (hash >> 30)) ^ c;
    return hash;
}

void TZFStringHash::Add(const std::string& key, int32_t value) {
    auto& head = FBuckets[HashOf(key) % FSize];
    auto item = std::make_unique<THashItem>();
    item->Key = key;
    item->Value = value;
    // The new entry goes in front, so Find reaches the newest of equal keys first.
    item->Next = std::move(head);
    head = std::move(item);
}

std::unique_ptr<THashItem>& TZFStringHash::Find(const std::string& key) {
    // Returning the link itself lets Remove unlink the entry by overwriting it.
    std::unique_ptr<THashItem>* link = &FBuckets[HashOf(key) % FSize];
    while (*link != nullptr && (*link)->Key != key) link = &(*link)->Next;
    return *link;
}

void TZFStringHash::Remove(const std::string& key) {
    std::unique_ptr<THashItem>& link = Find(key);
    if (link != nullptr) link = std::move(link->Next);
}

int32_t TZFStringHash::ValueOf(const std::string& key) {
    const std::unique_ptr<THashItem>& link = Find(key);
    return link != nullptr ? link->Value : -1;
}

void TZFStringHash::Clear() {
    // Unlink chains iteratively: a recursive destruction of a long chain could exhaust the stack.
    for (auto& head : FBuckets) {
        while (head != nullptr) head = std::move(head->Next);
    }
}

std::string TZFHashedStringList::KeyOf(const std::string& s) const {
    return CaseSensitive() ? s : platform::AnsiUpperCase(s);
}

int TZFHashedStringList::Add(const std::string& s) {
    int position = TStringList::Add(s);
    if (HashInStep()) {
        FValueHash->Add(KeyOf(s), position);
        // Example: with 1000 buckets, the 5001st string drops the hash; the next IndexOf builds
        // 5001 buckets.
        if (static_cast<int64_t>(Count()) > 5 * static_cast<int64_t>(FValueHash->Size())) {
            FValueHash.reset();
            FValueHashValid = false;
        }
    }
    return position;
}

void TZFHashedStringList::Delete(int index) {
    TStringList::Delete(index);
    // Later positions shift down by one, so the whole hash must be rebuilt.
    FValueHashValid = false;
}

void TZFHashedStringList::Clear() {
    TStringList::Clear();
    if (FValueHash != nullptr) FValueHash->Clear();
}

int TZFHashedStringList::IndexOf(const std::string& s) {
    if (FValueHash == nullptr) {
        FValueHash =
            std::make_unique<TZFStringHash>(static_cast<uint32_t>(std::max(Count(), 1000)));
    }
    if (!FValueHashValid) {
        FValueHash->Clear();
        // Later indices go in front, so equal keys resolve to the highest index.
        for (int i = 0; i < Count(); ++i) FValueHash->Add(KeyOf(Strings(i)), i);
        FValueHashValid = true;
    }
    return FValueHash->ValueOf(KeyOf(s));
}

void TZFHashedStringList::SetString(int index, const std::string& s) {
    CheckIndex(index);
    if (HashInStep()) FValueHash->Remove(KeyOf(Strings(index)));
    TStringList::Put(index, s);
    if (HashInStep()) FValueHash->Add(KeyOf(s), index);
}

}  // namespace zipengine
