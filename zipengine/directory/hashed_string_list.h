// A string list with a hash index from each string to its position, so that asking whether a
// name is already in the archive does not scan the whole directory. The list stays the master
// copy; the hash is built lazily by the first lookup, kept up to date by appends and
// replacements, and dropped (to be rebuilt larger) once it holds more than five strings per
// bucket or after a deletion.
//
//     zipengine::TZFHashedStringList names;
//     names.Add("data/a.dat");
//     int index = names.IndexOf("DATA/A.DAT");   // 0: not case-sensitive by default
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/string_list.h"

namespace zipengine {

// One entry of a hash chain.
struct THashItem {
    std::unique_ptr<THashItem> Next;
    std::string Key;
    int32_t Value = 0;
};

// Keys to positions, in a fixed number of buckets with chains.
class TZFStringHash {
public:
    explicit TZFStringHash(uint32_t size);
    virtual ~TZFStringHash();
    TZFStringHash(const TZFStringHash&) = delete;
    TZFStringHash& operator=(const TZFStringHash&) = delete;

    // Rotates left by 2 and adds each byte in by exclusive or; the empty key hashes to 0.
    virtual uint32_t HashOf(const std::string& key) const;

    uint32_t Size() const { return FSize; }
    // Puts a new entry at the head of the key's bucket; equal keys are not looked for.
    void Add(const std::string& key, int32_t value);
    // The link that refers to the first entry with this key in its bucket, or the empty link
    // that ends the chain.
    std::unique_ptr<THashItem>& Find(const std::string& key);
    // Unlinks and frees the entry that Find reaches, if any.
    void Remove(const std::string& key);
    // The value of the entry that Find reaches, or -1.
    int32_t ValueOf(const std::string& key);
    void Clear();

private:
    std::vector<std::unique_ptr<THashItem>> FBuckets;
    uint32_t FSize;
};

class TZFHashedStringList : public platform::TStringList {
public:
    std::string ClassName() const override { return "TZFHashedStringList"; }

    int Add(const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    int IndexOf(const std::string& s) override;
    // Replaces the string at index and its hash entry.
    void SetString(int index, const std::string& s);
    void Put(int index, const std::string& s) override { SetString(index, s); }

    // For tests: the hash, or nullptr while it is absent, and whether it is in step.
    const TZFStringHash* ValueHash() const { return FValueHash.get(); }
    bool ValueHashValid() const { return FValueHashValid; }

private:
    std::string KeyOf(const std::string& s) const;
    bool HashInStep() const { return FValueHash != nullptr && FValueHashValid; }

    std::unique_ptr<TZFStringHash> FValueHash;
    bool FValueHashValid = false;
};

}  // namespace zipengine
