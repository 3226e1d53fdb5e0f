#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/NativePageCommands.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The store as the developer tools see it: the command bus, the published
// settings and status snapshot, the facts of the backend session, the
// diagnostics document and the runtime log. The program implements it over
// the central store; the tests drive the tools' models with a fake. Main
// executor only.
class NativeDeveloperStore {
 public:
  virtual ~NativeDeveloperStore() = default;

  virtual NativePageCommands& pageCommands() = 0;
  // Sent before any of the readings below changes.
  [[nodiscard]] virtual ObserverSubscription onWillChange(std::function<void()> observer) = 0;

  // The merged settings document.
  virtual JSONValue settings() const = 0;
  // The status snapshot ("character" → "state" among others).
  virtual JSONValue snapshot() const = 0;
  // The status line the store shows.
  virtual std::string statusLine() const = 0;
  // The backend session's endpoint and capability names; none
  // without a session.
  struct Session {
    std::string endpoint;
    std::vector<std::string> capabilities;
  };
  virtual std::optional<Session> backendSession() const = 0;

  // Applies a settings patch. Never throws: a refused patch is shown under
  // "patch_settings".
  virtual Task<void> patchSettings(JSONValue::Object patch) = 0;

  // The local runtime log and the backend's diagnostics, filtered. Never
  // throws: problems come back as issue codes inside the document.
  virtual Task<JSONValue> diagnosticSnapshot(std::string level, std::string correlationId) = 0;
  // Asks for a destination and writes `document` there: false when the user
  // cancelled; a failed write throws.
  virtual Task<bool> exportDiagnostics(JSONValue document) = 0;
  // Empties the local runtime log; throws what the clear met.
  virtual void clearRuntimeLog() = 0;
  // Shows the runtime log file in the file manager.
  virtual void revealRuntimeLog() = 0;
  // Opens the profile folder in the file manager.
  virtual void openProfileFolder() = 0;
  // One failure record in the runtime log. Never fails.
  virtual void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                             std::string_view stage) = 0;
};

}  // namespace kw
