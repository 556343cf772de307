// The Qt 6 backend of the GUI layer: the only code that includes Qt. The program decides on the
// backend before Qt starts, because QApplication aborts the process when it has no display.
//
//     if (platform::qt::DisplayAvailable()) gui = platform::qt::MakeQtGui(argc, argv);
#pragma once

#include <memory>

#include "platform/gui.h"

namespace platform::qt {

// True when Qt can show a window here: a display (DISPLAY, WAYLAND_DISPLAY), or QT_QPA_PLATFORM
// naming a platform that needs none (such as "offscreen").
bool DisplayAvailable();

// The Qt backend; creates the QApplication from the program's arguments (which must outlive
// it). Call only when DisplayAvailable().
std::unique_ptr<TGuiBackend> MakeQtGui(int& argc, char** argv);

}  // namespace platform::qt
