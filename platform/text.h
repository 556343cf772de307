// Text in the ANSI code page of this platform, which is UTF-8: letter case and character length.
// Case mapping is Unicode's simple mapping on a fixed C.UTF-8 locale object, so a name compares
// the same under every user's locale (a Turkish locale must not make "FILE" and "file" differ).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Upper- and lower-cased copies; bytes that are not valid UTF-8 pass through unchanged.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// True when both texts are equal without regard to letter case.
bool SameText(std::string_view a, std::string_view b);

// <0, 0 or >0 as a sorts before, with or after b without regard to letter case.
int AnsiCompareText(std::string_view a, std::string_view b);

// True when the byte starts a multi-byte character (the "lead byte" of the code page).
bool IsLeadByte(uint8_t byte);

// Number of bytes of the character that starts at text[index]: 2 to 4 for a complete
// multi-byte UTF-8 sequence, 1 otherwise (ASCII, a stray or a cut-off byte). Never reaches
// past the end of the text; 0 when index is at or past the end.
size_t CharLength(std::string_view text, size_t index);

}  // namespace platform
