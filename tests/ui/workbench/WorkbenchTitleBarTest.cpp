#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/workbench/WorkbenchTitleBar.h"

namespace kw {
namespace {

TEST(WorkbenchTitleBar, TheDesktopSettingDecidesWhatADoubleClickDoes) {
  const struct {
    std::optional<std::string> setting;
    WorkbenchTitleBarAction action;
  } cases[] = {
      {"minimize", WorkbenchTitleBarAction::minimize},
      {"none", WorkbenchTitleBarAction::none},
      {"toggle-maximize", WorkbenchTitleBarAction::toggleMaximize},
      {"toggle-maximize-vertically", WorkbenchTitleBarAction::toggleMaximize},
      {"lower", WorkbenchTitleBarAction::toggleMaximize},
      // Compared exactly: another spelling is another value.
      {"Minimize", WorkbenchTitleBarAction::toggleMaximize},
      {"", WorkbenchTitleBarAction::toggleMaximize},
      // No schema installed.
      {std::nullopt, WorkbenchTitleBarAction::toggleMaximize},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workbenchDoubleClickAction(c.setting), c.action) << c.setting.value_or("(none)");
  }
}

}  // namespace
}  // namespace kw
