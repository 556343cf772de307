// Whether Qt can start here, decided without starting it: QApplication aborts the process when
// its platform plugin finds no display, so the program asks first.
//
//     auto platforms = platform::qt::UsablePlatforms();   // e.g. {"xcb"}
//     if (platforms.empty()) UseConsole();
#pragma once

#include <string>
#include <vector>

namespace platform::qt {

// The Qt platforms that can start here, best first, each as QT_QPA_PLATFORM names it (with its
// options, "offscreen:fontengine=freetype"). With QT_QPA_PLATFORM set: those of its entries whose
// plugin is installed and, for xcb and wayland, whose display answers. Without it: the X server
// of DISPLAY and the Wayland compositor of WAYLAND_DISPLAY that answer (Wayland first in a
// Wayland session). A display answers when its socket accepts a connection; a server that then
// refuses us (X authorisation) is not detected.
std::vector<std::string> UsablePlatforms();

}  // namespace platform::qt
