#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

// The X11 side of the character's panels. Each does nothing without X11.

// Lets every press through the window (an empty input shape) or takes them
// all again. The window is not re-created, unlike with Qt's window flags.
void setInputPassThrough(QWidget* window, bool passThrough);

// Keeps the window above others (_NET_WM_STATE_ABOVE) or among them.
void setKeptAbove(QWidget* window, bool above);

// The RandR output id of the output Qt names `name`.
std::optional<std::int64_t> randrOutputID(const QString& name);
