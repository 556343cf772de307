// Names from archives and file systems may hold bytes that a terminal takes as commands (ESC
// sequences set the title and colours, BEL rings) or that break a line of a table. These turn
// such bytes into visible escapes and leave every valid UTF-8 character as it is.
//
//     EscapeName("a\x1b]0;x\x07.txt")    // "a\\x1b]0;x\\a.txt"
//     EscapeName("dir\\file")            // "dir\\\\file": each shown name stands for one name
#pragma once

#include <string>
#include <string_view>

namespace zipengine::cli {

// For messages: control characters (C0, DEL, C1) as \n, \t, \x1b, ...; bytes that are not
// UTF-8 as \xNN.
std::string EscapeForTerminal(std::string_view text);

// For messages of several lines: each line as EscapeForTerminal gives it, the lines joined
// with "\n" (a CR LF ends a line too).
std::string EscapeLinesForTerminal(std::string_view text);

// For listings: as EscapeForTerminal, and a backslash as \\, so that the escapes cannot be
// mistaken for names that hold them literally.
std::string EscapeName(std::string_view text);

}  // namespace zipengine::cli
