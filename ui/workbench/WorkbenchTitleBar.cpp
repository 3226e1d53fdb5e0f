#include "ui/workbench/WorkbenchTitleBar.h"

#include <utility>

namespace kw {
namespace {

WorkbenchTitleBarSettingReader& reader() {
  static WorkbenchTitleBarSettingReader shared;
  return shared;
}

}  // namespace

WorkbenchTitleBarAction workbenchDoubleClickAction(const std::optional<std::string>& desktopSetting) {
  if (desktopSetting == "minimize") return WorkbenchTitleBarAction::minimize;
  if (desktopSetting == "none") return WorkbenchTitleBarAction::none;
  return WorkbenchTitleBarAction::toggleMaximize;
}

void setWorkbenchTitleBarSettingReader(WorkbenchTitleBarSettingReader settingReader) {
  reader() = std::move(settingReader);
}

std::optional<std::string> readWorkbenchTitleBarSetting() {
  return reader() ? reader()() : std::nullopt;
}

}  // namespace kw
