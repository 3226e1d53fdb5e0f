#pragma once

#include "app/kelwick/NativeAppSelfCheckHost.h"
#include "selfcheck/NativePerformanceHost.h"

namespace kw {

class NativeAppDelegate;

// The performance run's view of the running program: the delegate's store,
// renderer and real windows. A navigation is over when the workbench's
// page host shows exactly the tab's page in the workbench window; clicks go
// through the window's own event dispatch (as the smoke runs' do). Lives
// for one run, on the main thread, inside the delegate's start-up task.
class NativeAppPerformanceHost final : public NativePerformanceHost {
 public:
  explicit NativeAppPerformanceHost(NativeAppDelegate& delegate);

  double uptime() const override;
  NativePetRendering& renderer() override;
  bool isConnected() const override;
  std::optional<std::string> storeError() const override;
  std::int64_t dataGeneration() const override;
  JSONValue snapshot() const override;
  bool settingsVisible() const override;
  std::string workbenchTab() const override;
  std::string settingsPane() const override;
  bool petVisible() const override;
  bool workspaceVisible() const override;
  bool settingsWindowVisible() const override;
  bool trayVisible() const override;
  std::optional<Size> petContentSize() const override;
  std::optional<Size> workspaceContentSize() const override;
  void setPetContentSize(Size size) override;
  void setWorkspaceContentSize(Size size) override;
  const void* workspaceWindow() const override;
  std::optional<Pages> workbenchPages() const override;
  bool clickWorkspace(NativePoint point) override;
  void layoutWorkspace() override;
  void layoutSettings() override;
  void hideSettings() override;
  void raiseWorkspace() override;
  void setPetVisible(bool visible) override;

 private:
  NativeAppDelegate& delegate_;
  // The smoke runs' host, whose reads and acts this one shares.
  mutable NativeAppSelfCheckHost shared_;
};

}  // namespace kw
