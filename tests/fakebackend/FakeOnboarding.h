#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The onboarding conversation as a revisioned state machine: GET
// "v1/onboarding" reads the view; each command must name the current
// revision ("onboarding_revision_conflict" otherwise) and moves it on by
// one. A backend-check command starts a running check under its operation
// id; the same id sent again is answered with the view as it is. A test
// completes the check with its health result. Not thread-safe: the fake
// backend calls it under its own lock.
class FakeOnboarding {
 public:
  struct Check {
    std::string operationId;
    std::string status = "running";
    std::optional<std::string> healthId;
  };

  std::optional<FakeAnswer> answer(const FakeRequest& request, const FakeAccount& account);

  // The running check completes with the health result `healthId`.
  void complete(const std::string& healthId);

  std::int64_t revision = 0;
  std::optional<std::string> chapter;
  std::optional<Check> check;
  std::optional<std::string> healthId;  // of backendHealth
  // Answers to commands are held until the test lets one go.
  bool holdCommands = false;
  // The operation ids of every backend-check command received, in order.
  std::vector<std::string> checkCommands;

  JSONValue view(const FakeAccount& account) const;
};

}  // namespace kw::fake
