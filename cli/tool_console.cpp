/*
 * Console dialogs that pass through the reporter. Each override clears the progress line, rewrites
 * remembered Windows names as host paths, escapes the text for the terminal and hands it to
 * TConsoleGui. Answers are read from std::cin only when standard input is a terminal, per the flag
 * given to the base.
 */
#include "cli/tool_console.h"

#include <unistd.h>

#include <iostream>

#include "cli/name_escaping.h"

namespace zipengine::cli {

TToolConsole::TToolConsole(TReporter& reporter)
    : TConsoleGui(std::cin, std::cerr, isatty(STDIN_FILENO) == 1), FReporter(reporter) {}

platform::TModalResult TToolConsole::DoMessageDlg(const std::string& caption,
                                                  const std::string& text,
                                                  platform::TMsgDlgType type,
                                                  const platform::TMsgDlgButtons& buttons) {
    FReporter.ClearLine();
    // The message keeps its line breaks through EscapeLinesForTerminal, while the input caption
    // below is escaped as one line, with newlines shown as \n.
    return TConsoleGui::DoMessageDlg(caption, EscapeLinesForTerminal(FReporter.InHostTerms(text)),
                                     type, buttons);
}

bool TToolConsole::DoInputQuery(const std::string& caption, const std::string& prompt,
                                std::string& value) {
    FReporter.ClearLine();
    return TConsoleGui::DoInputQuery(EscapeForTerminal(FReporter.InHostTerms(caption)), prompt,
                                     value);
}

}  // namespace zipengine::cli
