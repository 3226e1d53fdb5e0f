#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/surface/NativeRecordingState.h"
#include "store/NativePageCommands.h"
#include "store/NativeWorkbenchStore.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// Transport failures: while the store's error is one of them, the window's
// banners tell the user, and the pages and the recording line stay quiet.
bool isWorkbenchNetworkCode(std::string_view code);
// A session the backend no longer accepts.
bool isWorkbenchSignInCode(std::string_view code);

// The catalog key of the sentence shown for a failure code. The same code
// reads as "the previous content is shown" while a session is bound and as
// a failure to connect while none is. Every code gets a sentence.
std::string failureHint(std::string_view code, bool isConnected);

// The start-up's file progress, when the store's report is one the bar can
// show: both members numbers, finite, 0 <= completed <= total, total > 0,
// and no error shown instead.
struct WorkbenchFileProgress {
  double completed = 0;
  double total = 0;
  friend bool operator==(const WorkbenchFileProgress&, const WorkbenchFileProgress&) = default;
};
std::optional<WorkbenchFileProgress> workbenchFileProgress(const JSONValue& startupProgress,
                                                           const std::optional<std::string>& error);
// "3 / 10 个文件" in `language`.
std::string workbenchFilesText(const WorkbenchFileProgress& progress, std::string_view language);

// The strip that tells what the start-up does, or why connecting failed.
struct WorkbenchStartupBanner {
  // The small indeterminate indicator: start-up or a connection operation runs.
  bool showsActivity = false;
  // Catalog key: the failure's hint when there is an error, else the phase.
  std::string phase;
  std::optional<WorkbenchFileProgress> files;
  bool retryEnabled = true;
  bool showsLogs = false;
  friend bool operator==(const WorkbenchStartupBanner&, const WorkbenchStartupBanner&) = default;
};

// The strip of a failure while a session is bound.
struct WorkbenchErrorBanner {
  std::string hint;  // catalog key
  bool retryEnabled = true;
  friend bool operator==(const WorkbenchErrorBanner&, const WorkbenchErrorBanner&) = default;
};

// Up to three strips, top to bottom; the proactive one has nothing to
// configure: it shows or not.
struct WorkbenchStatusBanners {
  std::optional<WorkbenchStartupBanner> startup;
  std::optional<WorkbenchErrorBanner> error;
  bool attention = false;
  friend bool operator==(const WorkbenchStatusBanners&, const WorkbenchStatusBanners&) = default;
};
WorkbenchStatusBanners workbenchStatusBanners(const NativeWorkbenchState& state, bool onboardingOpen);

// The line under the banners while automatic recording is held up.
struct WorkbenchRecordingLine {
  enum class Action { retryCheck, showLogs, restart, continueSetup };
  NativeRecordingState state = NativeRecordingState::paused;
  std::string message;  // catalog key
  // "设置屏幕录制权限", only for want of the permission.
  bool offersScreenRecording = false;
  // The trailing row's buttons, in order.
  std::vector<Action> actions;
  friend bool operator==(const WorkbenchRecordingLine&, const WorkbenchRecordingLine&) = default;
};
// None while recording runs, starts or is plainly paused, and while it is
// blocked by a network failure (the error banner speaks for it then).
std::optional<WorkbenchRecordingLine> workbenchRecordingLine(const NativeWorkbenchState& state);

// The retry of the recording check: the probe first, and only when it says
// capture works, the scheduling of capture with a refresh. Never throws.
Task<void> retryWorkbenchRecordingCheck(NativePageCommands& store);

}  // namespace kw
