/*
 * Works on UTF-8 text byte by byte. CharLength validates one sequence, Decode and Encode convert
 * between bytes and code points, and MapCase uses them to change case through a single locale
 * object shared by all calls. ASCII is handled inline without the locale, and AnsiCompareText only
 * maps case once it reaches a non-ASCII byte.
 */
#include "platform/text.h"

#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

locale_t CaseLocale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        // If C.UTF-8 cannot be created, the plain C locale is used instead; the object is created
        // once and never freed.
        return l != locale_t{} ? l : newlocale(LC_CTYPE_MASK, "C", locale_t{});
    }();
    return locale;
}

bool IsTrailByte(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes the character of `length` bytes at text[index]; length comes from CharLength.
char32_t Decode(std::string_view text, size_t index, size_t length) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[index + i]); };
    switch (length) {
        case 2:
            // Each trail byte adds its low six bits: "é" as C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            return char32_t(byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3:
            return char32_t(byte(0) & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 |
                   (byte(2) & 0x3F);
        case 4:
            return char32_t(byte(0) & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 |
                   char32_t(byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        default:
            return byte(0);
    }
}

void Encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ASCII maps as the C.UTF-8 locale maps it; it is most of every name, so it is done here rather
// than through the locale.
template <typename Mapping>
std::string MapCase(std::string_view text, Mapping map, char from, char to) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto first = static_cast<uint8_t>(text[i]);
        if (first < 0x80) {
            // XOR with 0x20 flips the case of an ASCII letter, so 'a' (0x61) becomes 'A' (0x41);
            // bytes outside from..to are kept.
            out += first >= from && first <= to ? static_cast<char>(first ^ 0x20) : text[i];
            ++i;
            continue;
        }
        size_t length = CharLength(text, i);
        if (length == 1) {
            out += text[i];  // not valid UTF-8: keep the byte as it is
        } else {
            Encode(static_cast<char32_t>(map(static_cast<wint_t>(Decode(text, i, length)))), out);
        }
        i += length;
    }
    return out;
}

}  // namespace

std::string AnsiUpperCase(std::string_view text) {
    return MapCase(
        text, [](wint_t c) { return towupper_l(c, CaseLocale()); }, 'a', 'z');
}

std::string AnsiLowerCase(std::string_view text) {
    return MapCase(
        text, [](wint_t c) { return towlower_l(c, CaseLocale()); }, 'A', 'Z');
}

bool SameText(std::string_view a, std::string_view b) {
    return AnsiCompareText(a, b) == 0;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
    // ASCII compares in place; from the first other character on, the rest is mapped whole.
    size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) {
        auto x = static_cast<uint8_t>(a[i]);
        auto y = static_cast<uint8_t>(b[i]);
        // From here on, the rest of both texts is upper-cased whole and compared byte by byte, so
        // a leading run of ASCII never needs mapping.
        if (x >= 0x80 || y >= 0x80) {
            return AnsiUpperCase(a.substr(i)).compare(AnsiUpperCase(b.substr(i)));
        }
        if (x >= 'a' && x <= 'z') x ^= 0x20;
        if (y >= 'a' && y <= 'z') y ^= 0x20;
        if (x != y) return x < y ? -1 : 1;
    }
    // A text that is a prefix of the other sorts first: "abc" sorts before "ABCD".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool IsLeadByte(uint8_t byte) {
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and bytes above 0xF4 could only
    // start values beyond 0x10FFFF.
    return byte >= 0xC2 && byte <= 0xF4;
}

size_t CharLength(std::string_view text, size_t index) {
    if (index >= text.size()) return 0;
    auto lead = static_cast<uint8_t>(text[index]);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A non-lead byte, or a sequence that would run past the end, counts as one byte, so callers
    // always advance.
    if (!IsLeadByte(lead) || index + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i) {
        if (!IsTrailByte(static_cast<uint8_t>(text[index + i]))) return 1;
    }
    // Overlong and surrogate forms are not characters.
    char32_t c = Decode(text, index, length);
    // E0 80 80 decodes to 0, which is below 0x800, and F4 90 80 80 decodes to 0x110000, which is
    // above 0x10FFFF; both count as single bytes.
    if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
        return 1;
    }
    return length;
}

}  // namespace platform
