// The framework's string list: an ordered list of strings, unsorted, compared with or without
// regard to case. Classes such as a hashed index derive from it and override its operations.
//
//     platform::TStringList masks;
//     masks.Add("*.dat");
//     if (masks.IndexOf("*.DAT") >= 0) ...   // CaseSensitive() is false by default
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"

namespace platform {

class TStringList : public TPersistent {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : FStrings(lines) {}

    std::string ClassName() const override { return "TStringList"; }

    int Count() const { return static_cast<int>(FStrings.size()); }
    // The string at index; raises EListError "List index out of bounds (<index>)".
    const std::string& Strings(int index) const;
    const std::string& operator[](int index) const { return Strings(index); }

    // Appends s and answers its index.
    virtual int Add(const std::string& s);
    // Replaces the string at index.
    virtual void Put(int index, const std::string& s);
    virtual void Delete(int index);
    virtual void Clear();
    // The index of the first string equal to s (by CaseSensitive()), or -1.
    virtual int IndexOf(const std::string& s);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value) { FCaseSensitive = value; }

    // Copies the lines of another string list (through this list's own Clear and Add).
    void Assign(const TPersistent& source) override;

    auto begin() const { return FStrings.begin(); }
    auto end() const { return FStrings.end(); }

protected:
    void CheckIndex(int index) const;

private:
    std::vector<std::string> FStrings;
    bool FCaseSensitive = false;
};

}  // namespace platform
