#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

class NativeSettingsViewModel;

// The account and devices pane's AI rows, from the window's reading and
// its developer unlock: which sections show, the source choice, the
// provider and model, the service address, and the two sheet requests.
// The rows write nothing themselves; the connection sheet saves. Each time
// the pane comes on screen (and the window with it), a pending model
// configuration opens the sheet once, one turn later. Main executor only;
// the window's model outlives it.
class NativeAISettingsModel {
 public:
  // What follows the source control.
  enum class Below { nothing, connection, administered };

  explicit NativeAISettingsModel(NativeSettingsViewModel& window);
  ~NativeAISettingsModel();
  NativeAISettingsModel(const NativeAISettingsModel&) = delete;
  NativeAISettingsModel& operator=(const NativeAISettingsModel&) = delete;

  // "cloud", "byok" or "local", from the saved provider.
  std::string_view source() const;
  // The maker's account section: only with the official integration.
  bool showsAccount() const;
  // The AI group and the advanced section: without the integration, or
  // with the developer tools unlocked.
  bool showsAI() const;
  // "上次模型配置尚未确认" with "继续…".
  bool showsPending() const;
  // The fixed "Kelwick Cloud" in place of the picker.
  bool sourceFixed() const;
  bool pickerEnabled() const;
  // The picker's option: "byok" or "local"; none for the hosted source.
  std::optional<std::string> pickerSelection() const;
  Below below() const;
  // The provider's display name, or "未连接" (in the current language).
  std::string providerSummary() const;
  std::string model() const;
  // The bound backend's endpoint; empty: no row (also with the
  // integration).
  std::string serviceAddress() const;

  // A radio option: opens the sheet when it is not the current source.
  void chooseSource(std::string_view option);
  // The sheet over a new draft from the current settings, only while no
  // sheet is up.
  void openConnection(std::optional<std::string> source);
  // The routing sheet, over whatever shows.
  void openRoutes();
  // The pane is on screen or has left it.
  void setAppeared(bool appeared);

 private:
  void update();

  NativeSettingsViewModel& window_;
  bool paneAppeared_ = false;
  bool onScreen_ = false;
  ObserverSubscription windowSubscription_;
  Liveness liveness_;
};

}  // namespace kw
