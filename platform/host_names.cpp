#include "platform/host_names.h"

#include "platform/text.h"

namespace platform {

namespace {

constexpr std::string_view kCharsWindowsRefuses = "\\:*?\"<>|";

// Whether a host byte (a whole character below 0x80, or a byte that is not UTF-8) takes the
// private-use form; a dot or a space only at the end of the name.
bool IsMapped(unsigned char code, bool last) {
    return code < 0x20 || code >= 0x80 ||
           kCharsWindowsRefuses.find(static_cast<char>(code)) != std::string_view::npos ||
           (last && (code == '.' || code == ' '));
}

void AppendMapped(unsigned char code, std::string& out) {
    const char32_t c = kHostCharBase + code;
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// The host code that the character at text[index] maps, or -1 when it is no mapped character
// or one that `keep` says stays mapped.
template <typename Keep>
int MappedCodeAt(std::string_view text, size_t index, Keep keep) {
    if (CharLength(text, index) != 3) return -1;
    const auto b0 = static_cast<unsigned char>(text[index]);
    const auto b1 = static_cast<unsigned char>(text[index + 1]);
    const auto b2 = static_cast<unsigned char>(text[index + 2]);
    const char32_t c = char32_t(b0 & 0x0F) << 12 | char32_t(b1 & 0x3F) << 6 | (b2 & 0x3F);
    if (c < kHostCharBase || c > kHostCharBase + 0xFF) return -1;
    const auto code = static_cast<unsigned char>(c - kHostCharBase);
    // Only what WindowsFormOfHostName makes goes back; a dot or space anywhere.
    if (!IsMapped(code, true) || keep(code)) return -1;
    return code;
}

template <typename Keep>
std::string Unmapped(std::string_view text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const int code = MappedCodeAt(text, i, keep);
        if (code >= 0) {
            out += static_cast<char>(code);
            i += 3;
        } else {
            const size_t length = CharLength(text, i);
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace

std::string WindowsFormOfHostName(std::string_view hostName) {
    std::string out;
    out.reserve(hostName.size());
    for (size_t i = 0; i < hostName.size();) {
        const size_t length = CharLength(hostName, i);
        const auto code = static_cast<unsigned char>(hostName[i]);
        if (length == 1 && IsMapped(code, i + 1 == hostName.size())) {
            AppendMapped(code, out);
        } else {
            out.append(hostName.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string HostFormOfWindowsName(std::string_view windowsName) {
    return Unmapped(windowsName, [](unsigned char) { return false; });
}

std::string PortableFormOfWindowsName(std::string_view windowsName) {
    return Unmapped(windowsName, [](unsigned char code) { return code == '\\' || code >= 0x80; });
}

}  // namespace platform
