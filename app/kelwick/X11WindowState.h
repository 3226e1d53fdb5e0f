#pragma once

#include <string>
#include <vector>

class QWidget;

namespace kw {

// The extended window manager states of a top-level window (STICKY,
// SKIP_TASKBAR, ...). Before the window is mapped they are written as its
// _NET_WM_STATE property, which Qt keeps when it maps the window; once it
// is mapped they are asked of the window manager (platform::WindowStates
// over Qt's connection). Nothing without X11.
void addNetWmStates(QWidget* window, const std::vector<std::string>& states);

// The panels' states: above other windows, on every desktop, off the task
// bar and the pager.
const std::vector<std::string>& panelNetWmStates();

}  // namespace kw
