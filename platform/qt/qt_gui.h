// The Qt 6 backend of the GUI layer: the only code that includes Qt. The program decides on the
// backend before Qt starts, because QApplication aborts the process when it has no display.
//
//     if (platform::qt::DisplayAvailable()) {
//         gui = platform::qt::MakeQtGui(argc, argv, platform::qt::TPlatformUse::OnScreen);
//     }
#pragma once

#include <memory>

#include "platform/gui.h"

namespace platform::qt {

// Which Qt platforms may serve: any that starts, or only those that show windows to a user
// (not "offscreen" or "minimal", which draw into memory where nobody could answer a box).
enum class TPlatformUse { Any, OnScreen };

// True when Qt can show a window that a user sees: a display server (DISPLAY, WAYLAND_DISPLAY)
// that lets us in, or QT_QPA_PLATFORM naming such a platform.
bool DisplayAvailable();

// The Qt backend; creates the QApplication from the program's arguments (which must outlive
// it) on the platforms that `use` allows and that can start (DisplayAvailable() for OnScreen).
std::unique_ptr<TGuiBackend> MakeQtGui(int& argc, char** argv,
                                       TPlatformUse use = TPlatformUse::Any);

}  // namespace platform::qt
