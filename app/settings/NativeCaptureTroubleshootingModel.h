#pragma once

#include <functional>
#include <string>

#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeSettingsStore;

// The health of screen recognition and its retry, in the general pane's
// advanced section. The health is read on appearance, on every activation
// of the application and after every retry; reads are not coalesced, so
// the last answer to land wins. A retry takes a probe capture, makes sure
// sampling is scheduled when capture is enabled, and clears the store's
// error when that worked; one runs at a time. Main executor only.
class NativeCaptureTroubleshootingModel {
 public:
  // The status text for a health answer ("尚未检查" without one).
  static std::string statusText(const JSONValue& captureHealth);
  // The failure line, empty when "failureKind" is not a non-empty text.
  static std::string failureLine(const JSONValue& captureHealth);
  // The local time of "lastSuccessAt"; empty when it holds no time.
  static std::string lastSuccess(const JSONValue& captureHealth);

  NativeCaptureTroubleshootingModel(NativeSettingsStore& store, Executor& main);
  ~NativeCaptureTroubleshootingModel();
  NativeCaptureTroubleshootingModel(const NativeCaptureTroubleshootingModel&) = delete;
  NativeCaptureTroubleshootingModel& operator=(const NativeCaptureTroubleshootingModel&) = delete;

  // Told of every change of the health or of the retry flag.
  std::function<void()> onChanged;

  // The permission report (dropped), then the health into `captureHealth`
  // (null when its read fails).
  Task<void> reload();
  // The section is shown: a reload tied to its appearance.
  void appear();
  // It went off screen: that reload is cancelled.
  void disappear();
  // The application became active: a reload of its own.
  void activated();
  // "Retry": does nothing while a retry runs.
  void retry();

  const JSONValue& captureHealth() const noexcept { return captureHealth_; }
  bool retrying() const noexcept { return retrying_; }
  std::string retryLabel() const;

 private:
  Task<void> reloadTask(LivenessToken alive);
  Task<void> retryTask(LivenessToken alive);
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  JSONValue captureHealth_;
  bool retrying_ = false;
  TaskHandle<void> appearance_;
  Liveness liveness_;
};

}  // namespace kw
