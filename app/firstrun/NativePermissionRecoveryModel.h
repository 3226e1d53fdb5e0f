#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/firstrun/NativePermissionGuideKind.h"
#include "store/NativePageCommands.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"
#include "support/json/Published.h"

namespace kw {

// What the permission guide needs of the store: its dotted commands (the
// device host's permission report, request and settings page, and the
// store's capture probe and recording schedule), its refresh, and the
// settings document, which says whether recording may be resumed.
class NativePermissionGuideStore {
 public:
  virtual ~NativePermissionGuideStore() = default;
  virtual NativePageCommands& pageCommands() = 0;
  virtual JSONValue guideSettings() const = 0;
};

// The result of one permission check. `feedback` is a catalog key.
struct NativePermissionCheck {
  bool verified = false;
  std::string feedback;
  bool canPrompt = false;

  friend bool operator==(const NativePermissionCheck&, const NativePermissionCheck&) = default;
};

// The guide's content for one permission: it checks the permission when
// it comes on screen, whenever the application becomes active again (that
// is how a change made in the system's settings shows), after a request and
// when the user asks; for screen recording it also proves that a capture
// works and, when opened to resume recording, that recording is scheduled.
// There is no timer: the guide never polls.
//
// Overlap is kept out by the flags alone: a recheck asked for while one
// runs is dropped, not queued, and so is a second request. State starts
// fresh with every model; the window makes a new one each time it is
// filled. Main executor only; the store outlives the model, and the tasks
// the model starts touch nothing once it is gone.
class NativePermissionRecoveryModel {
 public:
  // Runs one command with no parameters; none when it failed (the failure
  // is already shown on the store).
  using Invoke = std::function<Task<std::optional<JSONValue>>(std::string method)>;

  NativePermissionRecoveryModel(NativePermissionGuideStore& store, Executor& main, NativePermissionGuideKind kind,
                                bool resumeRecording, std::function<void()> onClose);
  ~NativePermissionRecoveryModel();
  NativePermissionRecoveryModel(const NativePermissionRecoveryModel&) = delete;
  NativePermissionRecoveryModel& operator=(const NativePermissionRecoveryModel&) = delete;

  // Sent before any of the state below changes.
  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) const {
    return willChange_.subscribe(std::move(observer));
  }

  // Reads the permission report and, for screen recording, runs the
  // capture probe and (when `resumeRecording`) makes sure recording is
  // scheduled. An answer without the expected members counts as not
  // granted. Never fails.
  static Task<NativePermissionCheck> check(NativePermissionGuideKind kind, bool resumeRecording, Invoke invoke);

  // --- State ---
  NativePermissionGuideKind kind() const noexcept { return kind_; }
  bool resumeRecording() const noexcept { return resumeRecording_; }
  bool checking() const noexcept { return checking_; }
  bool verified() const noexcept { return verified_; }
  // The catalog key of the last check's result; empty before the first.
  const std::string& feedback() const noexcept { return feedback_; }
  bool canPrompt() const noexcept { return canPrompt_; }
  bool requesting() const noexcept { return requesting_; }

  // --- Derived values (texts in the interface language) ---
  std::string title() const;
  std::string description() const;
  // The numbered steps; only the microphone guide has them.
  std::vector<std::string> steps() const;
  // Only the microphone can still show the system's own prompt.
  bool showsRequest() const;
  // "重新检查权限" and the request are off while either runs.
  bool actionsEnabled() const { return !checking_ && !requesting_; }
  // "正在检查权限…" while checking, else the feedback, or the kind's
  // "not allowed" text before any.
  std::string status() const;
  // "完成" once verified, else "稍后".
  std::string closeLabel() const;

  // --- Actions ---
  // The view came on screen: the first recheck.
  void appear();
  // The application became active again.
  void applicationBecameActive();
  void pressRecheck();
  void pressRequest();
  void pressOpenSettings();
  void pressClose();

  Task<void> recheck();
  Task<void> request();

 private:
  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit();
  }
  Invoke invoker();
  Task<void> recheck(LivenessToken alive);
  Task<void> request(LivenessToken alive);
  Task<void> openSettings(LivenessToken alive);

  NativePermissionGuideStore& store_;
  Executor& main_;
  const NativePermissionGuideKind kind_;
  const bool resumeRecording_;
  std::function<void()> onClose_;
  mutable WillChangeSignal willChange_;

  bool checking_ = false;
  bool verified_ = false;
  std::string feedback_;
  bool canPrompt_ = false;
  bool requesting_ = false;
  Liveness liveness_;
};

}  // namespace kw
