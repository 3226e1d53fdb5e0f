#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kwtest {

// A profile bound, as a user binds one, to a fake backend that serves the
// domain scenario on loopback in this process: kelwick-backend exchanges
// the scenario's setup token and keeps the credential in the session's
// Secret Service. Throws std::runtime_error when the binding fails.
class BoundProfile {
 public:
  BoundProfile(std::filesystem::path profile, const std::string& backendTool, const std::string& scenario);
  // The scenario's `variant`, whose account exchanges `setupToken`.
  BoundProfile(std::filesystem::path profile, const std::string& backendTool, const std::string& scenario,
               const std::string& variant, const std::string& setupToken);

  const std::filesystem::path& path() const { return profile_; }
  kw::fake::FakeBackend& backend() { return *backend_; }
  // Empties the backend's delivery queue: the demo's line for the character
  // to speak on its own would put its bubble over the windows a test
  // drives.
  void withoutDeliveries();

 private:
  std::filesystem::path profile_;
  std::unique_ptr<kw::fake::FakeBackend> backend_;
};

// Waits until `ready` holds, asking it again at each change in the folder
// of `file` (or the nearest existing folder on its way); false when
// `timeoutMs` passes first.
bool waitForFileChange(const std::filesystem::path& file, const std::function<bool()>& ready, int timeoutMs);

// Waits until the runtime log `file` holds an entry that `match` accepts
// and returns the first such entry; none when `timeoutMs` passes first.
std::optional<kw::JSONValue> waitForLogEntry(const std::filesystem::path& file,
                                             const std::function<bool(const kw::JSONValue&)>& match, int timeoutMs);

// Waits until the runtime log `file` holds an entry whose "event" is
// `event` and returns that entry; none when `timeoutMs` passes first. It
// waits on the folder's change notifications: the log and its folder may
// not exist yet.
std::optional<kw::JSONValue> waitForLogEvent(const std::filesystem::path& file, const std::string& event,
                                             int timeoutMs);

}  // namespace kwtest
