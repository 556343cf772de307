/*
 * Picks the bytes and the UTF-8 flag for a stored name, falling back to UTF-8 whenever the OEM
 * conversion does not round-trip. It also turns stored bytes back into a name, guided by the
 * header's flag.
 */
#include "zipengine/format/stored_names.h"

#include <algorithm>

#include "platform/code_page.h"
#include "zipengine/format/records.h"

namespace zipengine {

namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

TStoredNameBytes StoredNameBytes(const std::string& name, bool oemFileNames, bool keepUtf8) {
    if (keepUtf8) return {name, true};
    if (!oemFileNames) return {name, !IsAscii(name)};
    // ASCII bytes are written unchanged and unflagged, with no conversion to the OEM page.
    if (IsAscii(name)) return {name, false};
    // The OEM form only when it reads back as the same name: no transliteration, no "_".
    std::string oem = name;
    platform::CharToOem(oem);
    std::string back = oem;
    platform::OemToChar(back);
    if (back == name) return {oem, false};
    return {name, true};
}

std::string EncodeStoredName(const std::string& name, bool oemFileNames) {
    return StoredNameBytes(name, oemFileNames).Bytes;
}

std::string DecodeStoredName(const std::string& bytes, uint16_t flags, bool oemFileNames) {
    std::string name = bytes;
    // An unflagged name is converted from OEM only in OEM mode.
    if (oemFileNames && (flags & kFlagUtf8) == 0) platform::OemToChar(name);
    return name;
}

}  // namespace zipengine
