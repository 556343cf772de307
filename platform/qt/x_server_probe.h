// Whether an X server lets this program in, asked the way Qt's own connection asks: the server
// of DISPLAY is sent the X connection setup with the cookie that the user's authority file
// holds for it. A server that refuses (after sudo, or with a wrong XAUTHORITY) would make
// QApplication abort the process.
//
//     if (platform::qt::XServerAdmits(std::getenv("DISPLAY"))) UseQt();
#pragma once

#include <string>

namespace platform::qt {

// DISPLAY is [protocol/][host]:number[.screen]; a host starting with "/" is a socket path. True
// when the server answers the setup with Success; false for a malformed name, a server that is
// not there, refuses or keeps silent.
//
// An X server without other clients resets when its last client leaves, and for a moment
// refuses newcomers: the connection that was let in is kept open until the next probe or
// ReleaseXServerProbe(), so that Qt connects while it is still there.
bool XServerAdmits(const std::string& display);

// Closes the connection that the last probe kept open (once Qt has its own).
void ReleaseXServerProbe();

}  // namespace platform::qt
