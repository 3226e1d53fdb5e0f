#pragma once

#include "app/kelwick/NativeAppSelfCheckHost.h"
#include "selfcheck/NativeMasStartupSmoke.h"

namespace kw {

class NativeAppDelegate;

// The start-up check's view of the running program: its shown top-level
// windows, searched through the Qt Quick items of their content with Qt's
// accessibility turned on (an identifier is an item's objectName, a label
// its accessible name), pressed through the accessible press action and
// photographed as the smoke runs photograph them. Main thread only.
class NativeAppStartupHost final : public NativeStartupSmokeHost {
 public:
  explicit NativeAppStartupHost(NativeAppDelegate& delegate);

  std::optional<std::string> bundleIdentifier() const override;
  void enableAccessibility() override;
  void restoreAccessibility() override;
  std::vector<Window> shownWindows() override;
  bool contains(Window window, Key key, const std::string& value) override;
  std::optional<std::string> snapshot(Window window, const std::filesystem::path& file) override;
  bool press(Window window, const std::string& identifier) override;
  void terminate() override;

 private:
  NativeAppSelfCheckHost shared_;
  bool wasActive_ = false;
};

}  // namespace kw
