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

// The OEM code page number in force (437 by default).
int OemCodePage();

// Converts in place from the ANSI code page to the OEM code page. A character the OEM page
// lacks takes its closest transliteration, else "_"; "/" and "\" never appear where there
// were none.
void CharToOem(std::string& text);

// Converts in place from the OEM code page to the ANSI code page (UTF-8).
void OemToChar(std::string& text);

}  // namespace platform
