#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kw {

// What a double click on the workbench's top band does.
enum class WorkbenchTitleBarAction { minimize, none, toggleMaximize };

// The desktop's title-bar setting decides: "minimize" minimises, "none" does
// nothing, any other value, or none at all, toggles the maximised state.
WorkbenchTitleBarAction workbenchDoubleClickAction(const std::optional<std::string>& desktopSetting);

// Where the drag band reads the desktop's setting from; set once by the
// program (tests set their own). Unset, no setting is known.
using WorkbenchTitleBarSettingReader = std::function<std::optional<std::string>()>;
void setWorkbenchTitleBarSettingReader(WorkbenchTitleBarSettingReader reader);
std::optional<std::string> readWorkbenchTitleBarSetting();

}  // namespace kw
