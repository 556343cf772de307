#include "zipengine/format/stored_names.h"

#include "platform/code_page.h"
#include "zipengine/format/records.h"

namespace zipengine {

std::string EncodeStoredName(const std::string& name, bool oemFileNames) {
    std::string bytes = name;
    if (oemFileNames) platform::CharToOem(bytes);
    return bytes;
}

std::string DecodeStoredName(const std::string& bytes, uint16_t flags, bool oemFileNames) {
    std::string name = bytes;
    if (oemFileNames && (flags & kFlagUtf8) == 0) platform::OemToChar(name);
    return name;
}

}  // namespace zipengine
