// Stored names at the file boundary: the engine keeps names in the ANSI code page (UTF-8 here).
// With OEMFileNames on, a name is written in the OEM code page when that page holds every one of
// its characters, so that such archives stay as the original engine wrote them; any other name
// is written as UTF-8 and marked so by general-purpose bit 11, as every current ZIP tool does.
// The byte length may change in the conversion, so name-length fields are taken from the bytes.
//
//     TStoredNameBytes stored = StoredNameBytes("日本.txt", true);   // UTF-8, Utf8 set
//     header.Flags = stored.Utf8 ? header.Flags | kFlagUtf8 : header.Flags & ~kFlagUtf8;
//     std::string name = DecodeStoredName(bytes, flags, true);
#pragma once

#include <cstdint>
#include <string>

namespace zipengine {

// A stored name as a header holds it: its bytes, and whether they are UTF-8 (kFlagUtf8).
struct TStoredNameBytes {
    std::string Bytes;
    bool Utf8 = false;
};

// The bytes written for a stored name. With oemFileNames: the OEM code page when it holds the
// name exactly, else UTF-8. Without: the name's own bytes, marked UTF-8 when not all ASCII.
// keepUtf8: the entry already carries the UTF-8 mark (as read); it keeps its name in UTF-8.
TStoredNameBytes StoredNameBytes(const std::string& name, bool oemFileNames, bool keepUtf8 = false);

// The bytes of StoredNameBytes alone.
std::string EncodeStoredName(const std::string& name, bool oemFileNames);

// The name that the bytes read from a header stand for, by that header's general-purpose flags:
// UTF-8 as they are when kFlagUtf8 is set (whatever oemFileNames says), else OEM text converted
// when oemFileNames is on, else the bytes as they are. Every reader of names (central headers,
// local headers of the recovery scan) decodes through here.
std::string DecodeStoredName(const std::string& bytes, uint16_t flags, bool oemFileNames);

}  // namespace zipengine
