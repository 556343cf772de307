// Stored names at the file boundary: the engine keeps names in the ANSI code page (UTF-8 here)
// and, with OEMFileNames on, writes and reads them in the OEM code page. The byte length may
// change in the conversion, so name-length fields are taken from the converted bytes.
#pragma once

#include <string>

namespace zipengine {

// The bytes written for a stored name.
std::string EncodeStoredName(const std::string& name, bool oemFileNames);

// The stored name for the bytes read from a header.
std::string DecodeStoredName(const std::string& bytes, bool oemFileNames);

}  // namespace zipengine
