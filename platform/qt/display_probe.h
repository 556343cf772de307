// Whether Qt can start here, decided without starting it: QApplication aborts the process when
// its platform plugin finds no display or the display refuses it, so the program asks first.
//
//     auto platforms = platform::qt::UsablePlatforms();   // e.g. {"xcb"}
//     if (platforms.empty()) UseConsole();
#pragma once

#include <string>
#include <vector>

#include "platform/qt/qt_gui.h"

namespace platform::qt {

// The Qt platforms that can start here, best first, each as QT_QPA_PLATFORM names it (with its
// options, "offscreen:fontengine=freetype"); with OnScreen only those that show windows. With
// QT_QPA_PLATFORM set: those of its entries whose plugin is installed and, for xcb and wayland,
// whose display answers. Without it: the X server of DISPLAY and the Wayland compositor of
// WAYLAND_DISPLAY that answer (Wayland first in a Wayland session). An X server answers when it
// accepts our connection with the cookie that the user's authority file (XAUTHORITY, else
// ~/.Xauthority) holds for it, as Qt's own connection would present it; a compositor answers
// when its socket accepts a connection.
std::vector<std::string> UsablePlatforms(TPlatformUse use = TPlatformUse::Any);

}  // namespace platform::qt
