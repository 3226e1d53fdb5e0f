#pragma once

#include <optional>
#include <string>

namespace kw::platform {

// What the desktop does on a double click on a window's title bar: GSettings
// "org.gnome.desktop.wm.preferences" "action-double-click-titlebar"
// ("toggle-maximize", "minimize", "none", ...). None when the schema is not
// installed or the key does not hold a string. Reads through GIO's default
// backend (dconf on a desktop, memory under GSETTINGS_BACKEND=memory).
std::optional<std::string> readDoubleClickTitleBarAction();

}  // namespace kw::platform
