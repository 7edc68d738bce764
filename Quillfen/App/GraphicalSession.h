#pragma once

#include <optional>

namespace quillfen {

// Checks, before the application object is made, that the platform Qt will use can reach its display:
// the X server of DISPLAY for "xcb", the compositor of WAYLAND_DISPLAY for "wayland", as chosen by
// QT_QPA_PLATFORM or the "-platform" argument (platforms without a display server, such as
// "offscreen", always pass). Without one, Qt would abort with a message about reinstalling; this says
// instead, on standard error, that a graphical session is needed and what was tried. Returns the exit
// status to end the program with, or nothing when it can go on.
std::optional<int> checkGraphicalSession(int argc, char** argv);

} // namespace quillfen
