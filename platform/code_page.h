// Conversion of names between the ANSI code page (UTF-8) and the OEM code page that ZIP
// archives store names in: 437 unless the Wine hive names another one under
// System\CurrentControlSet\Control\Nls\CodePage, value "OEMCP".
//
//     std::string name = "Résumé.txt";
//     platform::CharToOem(name);   // bytes in the OEM code page
//     platform::OemToChar(name);   // back to UTF-8
#pragma once

#include <string>

namespace platform {

// The OEM code page number in force: 437 unless the hive names another one that iconv knows
// as "CP<n>" and that keeps ASCII as it is. Read again on each call, as the hive may change.
int OemCodePage();

// Converts in place from the ANSI code page to the OEM code page (the byte length may change).
// ASCII stays as it is. A character the OEM page lacks takes its closest transliteration, the
// same under every user's locale ("€" gives "EUR", "ł" gives "l"), else "_"; so does a byte
// that is not UTF-8. Where a conversion would yield a control character or any of
// \ / : * ? " < > | for a character that was none of them, the character becomes "_", so a
// name never gains a path or a character Windows refuses in names. Safe on several threads.
void CharToOem(std::string& text);

// Converts in place from the OEM code page to the ANSI code page (UTF-8). A byte (or byte
// sequence of a double-byte page) that the page does not define gives "_"; with CP437 every
// byte has a character. Safe on several threads.
void OemToChar(std::string& text);

}  // namespace platform
