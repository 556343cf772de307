/*
 * Turns arbitrary bytes into text that a terminal shows literally. Escape walks the input once. C0
 * controls and DEL go through ControlEscape, and printable ASCII is copied, with a backslash
 * doubled when asked. A byte that does not start a well-formed sequence (judged by
 * Utf8SequenceLength) becomes \xNN. A valid sequence is copied whole, except U+0080 to U+009F,
 * whose two bytes are both hex-escaped. The public functions differ only in doubling backslashes
 * and in splitting the text into lines first.
 */
#include "cli/name_escaping.h"

#include <cstdint>
#include <cstdio>

namespace zipengine::cli {

namespace {

// Four visible characters plus the terminator fit in text; byte 0x1b gives \x1b.
std::string HexEscape(uint8_t byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// The escape of a C0 control or DEL: the C names where there is one.
std::string ControlEscape(uint8_t byte) {
    switch (byte) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            return HexEscape(byte);
    }
}

// The length of the well-formed UTF-8 sequence at text[i] (2 to 4), or 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    // Offsets are relative to i; byte(0) needs i < text.size(), which the caller's loop ensures.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    // low and high bound the second byte; they are narrowed for E0 (overlong), ED (surrogates), F0
    // (overlong) and F4 (above U+10FFFF), so E0 80 80 and ED A0 80 both give 0.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Checked before any later byte is read, so a sequence cut off by the end of the text is
    // rejected without reading past it.
    if (i + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    }
    return length;
}

std::string Escape(std::string_view text, bool escapeBackslash) {
    std::string out;
    // Every input byte yields at least one output byte, so the input size is a lower bound.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += ControlEscape(byte);
            ++i;
        } else if (byte < 0x80) {
            if (byte == '\\' && escapeBackslash) out += '\\';
            out += static_cast<char>(byte);
            ++i;
        } else if (const size_t length = Utf8SequenceLength(text, i); length == 0) {
            out += HexEscape(byte);
            ++i;
        } else if (byte == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, CSI among them.
            out += HexEscape(byte) + HexEscape(static_cast<uint8_t>(text[i + 1]));
            // Reading text[i + 1] is in range because a nonzero length means the whole sequence is
            // present; C2 9B becomes \xc2\x9b.
            i += 2;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
    return Escape(text, false);
}

std::string EscapeLinesForTerminal(std::string_view text) {
    std::string shown;
    // The <= keeps a final empty line: "a\n" splits into "a" and "", rejoined as "a\n", and empty
    // text yields one empty line.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a CR just before the LF is dropped; a CR elsewhere is still shown as \r.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (start != 0) shown += '\n';
        shown += EscapeForTerminal(line);
        start = end + 1;
    }
    return shown;
}

std::string EscapeName(std::string_view text) {
    return Escape(text, true);
}

}  // namespace zipengine::cli
