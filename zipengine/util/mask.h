// File-name masks with the wildcards "*" (any run of characters, also none) and "?" (exactly one
// character). Every other character stands for itself, ASCII letters without regard to case;
// other letters ("é", "Ä") must match exactly, and "[" and "]" have no special meaning. A mask
// always matches the whole name. Names and masks are UTF-8: a multi-byte character is one
// character, and a byte that does not start a complete character counts as a character alone.
//
//     TMask mask("*.dat");                 // raises platform::Exception for an invalid mask
//     mask.Matches("TALLY.DAT");           // true
//     MatchesMask("TermList.cfg", "termlist.CFG");   // true
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zipengine {

// What one compiled item of a mask matches.
enum TMaskItemKind : uint8_t {
    mkChar,        // one single-byte character, ASCII letters in either case; Ch[0] 0: the end
    mkAnyChar,     // any one character ("?")
    mkDoubleByte,  // one multi-byte character (2 to 4 bytes of UTF-8), compared exactly
};

// One position of a compiled mask.
struct TMaskItem {
    bool StarBefore = false;  // a "*" stood before it: any run of characters may precede it
    TMaskItemKind Kind = mkChar;
    uint8_t Length = 1;           // bytes in Ch: 1 for mkChar, 2 to 4 for mkDoubleByte
    std::array<uint8_t, 4> Ch{};  // mkChar: the upper-cased byte; mkDoubleByte: the character
};

class TMask {
public:
    // At most this many items of a mask may follow a "*" (a run of stars counts once, a star
    // at the end counts too); longer masks are refused as invalid.
    static constexpr int MaxStarItems = 30;

    // Compiles mask. More star-led items than MaxStarItems raise platform::Exception
    // "'<mask>' is an invalid mask at (<n>)", n being the 1-based byte position of the "*" that
    // opens the first star run beyond the limit.
    explicit TMask(std::string_view mask);

    // True when name matches the whole mask. Never fails, allocates nothing, and takes time
    // proportional to the name's length times the mask's at worst.
    bool Matches(std::string_view name) const;

    // The compiled items; the last one is the end item (mkChar with Ch[0] 0).
    const std::vector<TMaskItem>& Items() const { return FItems; }

private:
    std::vector<TMaskItem> FItems;
};

// True when name matches mask (a TMask made for this one call).
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace zipengine
