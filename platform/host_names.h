// Host file names that Windows cannot hold, in a Windows form that leads back to them, as Wine
// gives them: each of \ : * ? " < > |, each control character, a trailing dot or space, and
// each byte that is not part of UTF-8 becomes the private-use character U+F000 + its code. So a
// host file "a:b" is listed as "a\uF03Ab", and opening that name opens "a:b".
//
//     WindowsFormOfHostName("what?.txt")            // "what\uF03F.txt"
//     HostFormOfWindowsName("what\uF03F.txt")       // "what?.txt"
//     PortableFormOfWindowsName("back\uF05Cslash")  // unchanged: a "\" would read as a folder
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The first code point of the private-use range that host characters are mapped into.
constexpr char32_t kHostCharBase = 0xF000;

// The Windows form of one host name component ("a:b" gives "a\uF03Ab").
std::string WindowsFormOfHostName(std::string_view hostName);

// The host name that a Windows name component stands for: every mapped character back as the
// host character or byte it came from.
std::string HostFormOfWindowsName(std::string_view windowsName);

// A Windows name (or path) with the mapped characters that a name in an archive can hold put
// back: all but "\", which would read as a folder separator, and the bytes that are not UTF-8,
// which keep their private-use form so that the name stays text.
std::string PortableFormOfWindowsName(std::string_view windowsName);

}  // namespace platform
