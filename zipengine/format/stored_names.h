// Stored names at the file boundary: the engine keeps names in the ANSI code page (UTF-8 here)
// and, with OEMFileNames on, writes and reads them in the OEM code page. The byte length may
// change in the conversion, so name-length fields are taken from the converted bytes.
#pragma once

#include <cstdint>
#include <string>

namespace zipengine {

// The bytes written for a stored name.
std::string EncodeStoredName(const std::string& name, bool oemFileNames);

// The name that the bytes read from a header stand for, by that header's general-purpose flags:
// UTF-8 as they are when kFlagUtf8 is set (whatever oemFileNames says), else OEM text converted
// when oemFileNames is on, else the bytes as they are. Every reader of names (central headers,
// local headers of the recovery scan) decodes through here.
std::string DecodeStoredName(const std::string& bytes, uint16_t flags, bool oemFileNames);

}  // namespace zipengine
