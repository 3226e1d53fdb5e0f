#pragma once

#include <QString>
#include <cstdint>
#include <map>

class QWidget;

namespace kw {

// The X11 side of the character's panels (platform::WindowStates over Qt's
// connection). Each does nothing without X11.

// Lets every press through the window (an empty input shape) or takes them
// all again. The window is not re-created, unlike with Qt's window flags.
void setInputPassThrough(QWidget* window, bool passThrough);

// Keeps the window above others (_NET_WM_STATE_ABOVE) or among them.
void setKeptAbove(QWidget* window, bool above);

// The display numbers of the screens, by the names Qt gives them: the id
// of a RandR monitor's first output (the monitor's name atom for a monitor
// without one), or of the output of that name where the server lists no
// monitors. The same numbers as the desktop's window source gives.
std::map<QString, std::int64_t> randrDisplayIDs();

}  // namespace kw
