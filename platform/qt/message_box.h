// The modal boxes of the Qt backend, with our own buttons so that they keep the order asked for
// (Qt's standard buttons are reordered by the desktop's rules).
//
//     auto answer = ShowMessageBox(nullptr, "Confirm", "Overwrite?", TMsgDlgType::mtConfirmation,
//                                  {mbYes, mbNo, mbNoToAll, mbYesToAll});
#pragma once

#include <string>

#include "platform/gui.h"

class QWidget;

namespace platform::qt {

// The answer of a box closed with Escape or its close button: Cancel, No or Abort, the first
// of them that the box has, else mrNone.
TModalResult EscapeResult(const TMsgDlgButtons& buttons);

// Shows the kind's icon, the text as plain text (CR LF and CR break lines) and the buttons in
// the given order, the first one as the default (Enter); Y, N, A, R and I press Yes, No, Abort,
// Retry and Ignore. Answers the button pressed or EscapeResult(). Centred over parent, or on the
// screen without one; wide enough for a title bar to show the whole caption.
TModalResult ShowMessageBox(QWidget* parent, const std::string& caption, const std::string& text,
                            TMsgDlgType type, const TMsgDlgButtons& buttons);

// The one-line input box: the prompt, an edit field holding value (selected), OK (the default)
// and Cancel. On OK answers true and value takes the edited text; otherwise value stays.
bool ShowInputBox(QWidget* parent, const std::string& caption, const std::string& prompt,
                  std::string& value);

}  // namespace platform::qt
