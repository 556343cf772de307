// The utility's window in Qt: a fixed-size top-level window with the bold label, the lowered
// bevelled panel and the gradient control that OnPaintGradient draws.
#pragma once

#include <memory>

#include "platform/window.h"

namespace platform::qt {

class TQtGui;

// Makes the window (hidden). Boxes are shown over it while it is visible; closing it (its close
// button, or Close()) asks OnCloseQuery, then runs OnClose and ends gui's message loop.
std::unique_ptr<TMainWindow> MakeMainWindow(TQtGui& gui, const TMainWindowLayout& layout);

}  // namespace platform::qt
