#include "zipengine/util/mask.h"

#include <cstring>

#include "platform/exception.h"
#include "platform/format.h"
#include "platform/text.h"

namespace zipengine {

using platform::CharLength;

namespace {

uint8_t UpperAscii(uint8_t c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Walks the mask once, calling add(item, starPos) for each item in order, the end item last;
// starPos is where the run of stars before the item began.
template <typename Add>
void ForEachItem(std::string_view mask, Add&& add) {
    bool star = false;
    size_t starPos = 0;
    for (size_t i = 0; i < mask.size();) {
        const auto c = static_cast<uint8_t>(mask[i]);
        if (c == '*') {
            if (!star) starPos = i;
            star = true;
            ++i;
            continue;
        }
        if (c == '?' && star) {  // "*?" acts as a lone star
            ++i;
            continue;
        }
        TMaskItem item;
        item.StarBefore = star;
        if (c == '?') {
            item.Kind = mkAnyChar;
            ++i;
        } else if (size_t length = CharLength(mask, i); length > 1) {
            item.Kind = mkDoubleByte;
            item.Length = static_cast<uint8_t>(length);
            std::memcpy(item.Ch.data(), mask.data() + i, length);
            i += length;
        } else {
            // Also a byte that starts no complete character: it then matches only that byte.
            item.Ch[0] = UpperAscii(c);
            ++i;
        }
        add(item, starPos);
        star = false;
    }
    TMaskItem end;
    end.StarBefore = star;
    add(end, starPos);
}

// Bytes that item matches at name[pos], 0 when it does not match there.
size_t MatchLength(std::string_view name, size_t pos, const TMaskItem& item) {
    size_t length = CharLength(name, pos);
    switch (item.Kind) {
        case mkAnyChar:
            return length;
        case mkDoubleByte:
            return length == item.Length &&
                           std::memcmp(name.data() + pos, item.Ch.data(), length) == 0
                       ? length
                       : 0;
        case mkChar:
            // A single-byte character only, so a stray byte never matches inside a character.
            return length == 1 && UpperAscii(static_cast<uint8_t>(name[pos])) == item.Ch[0] ? 1 : 0;
    }
    return 0;
}

}  // namespace

TMask::TMask(std::string_view mask) {
    size_t count = 0;
    int starItems = 0;
    ForEachItem(mask, [&](const TMaskItem& item, size_t starPos) {
        ++count;
        if (item.StarBefore && ++starItems > MaxStarItems) {
            throw platform::Exception(platform::Format(
                "'%s' is an invalid mask at (%d)", {mask, static_cast<long long>(starPos) + 1}));
        }
    });
    FItems.reserve(count);
    ForEachItem(mask, [&](const TMaskItem& item, size_t) { FItems.push_back(item); });
}

bool TMask::Matches(std::string_view name) const {
    const size_t endItem = FItems.size() - 1;
    size_t pos = 0;
    size_t item = 0;
    // Where to go on when an attempt fails: the latest star-led item, its star swallowing one
    // more character. Only the latest is kept: every item matches exactly one character, so
    // once an attempt has reached a later star, a later place for an earlier star can only
    // reach that star further on, where it has already failed. Keeping them all (backtracking
    // into every star) gives the same answers in time exponential in the number of stars.
    bool canRetry = false;
    size_t retryPos = 0;
    size_t retryItem = 0;
    for (;;) {
        const TMaskItem& current = FItems[item];
        if (current.StarBefore) {
            if (item == endItem) {
                pos = name.size();
            } else {
                while (pos < name.size() && MatchLength(name, pos, current) == 0) {
                    pos += CharLength(name, pos);
                }
            }
            canRetry = pos < name.size();
            if (canRetry) {
                retryPos = pos + CharLength(name, pos);
                retryItem = item;
            }
        }
        // The end item matches only the end of the name, even when the name holds a 0 byte.
        if (item == endItem && pos == name.size()) return true;
        size_t length = item == endItem ? 0 : MatchLength(name, pos, current);
        if (length > 0) {
            pos += length;
            ++item;
        } else if (canRetry) {
            pos = retryPos;
            item = retryItem;
        } else {
            return false;
        }
    }
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    return TMask(mask).Matches(name);
}

}  // namespace zipengine
