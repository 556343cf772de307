// The engine's prompts in the tool: on standard error, so that they never mix with a listing on
// standard output, and answered on standard input when it is a terminal (otherwise each box
// takes its most cautious answer). Each box starts on a line of its own, and the Windows names
// in its text that the reporter knows are shown as host paths.
//
//     TToolConsole console(reporter);
//     platform::TScopedGui scoped(console);   // the engine's boxes now come here
#pragma once

#include "cli/reporter.h"
#include "platform/console_gui.h"

namespace zipengine::cli {

class TToolConsole : public platform::TConsoleGui {
public:
    explicit TToolConsole(TReporter& reporter);

protected:
    platform::TModalResult DoMessageDlg(const std::string& caption, const std::string& text,
                                        platform::TMsgDlgType type,
                                        const platform::TMsgDlgButtons& buttons) override;
    bool DoInputQuery(const std::string& caption, const std::string& prompt,
                      std::string& value) override;

private:
    TReporter& FReporter;
};

}  // namespace zipengine::cli
