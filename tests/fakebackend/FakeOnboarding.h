#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"
#include "tests/fakebackend/FakeSessionRoutes.h"

namespace kw::fake {

struct FakeRequest;

// The onboarding conversation as a revisioned state machine: GET
// "v1/onboarding" reads the view; each command must name the current
// revision ("onboarding_revision_conflict" otherwise) and moves it on by
// one. A backend-check command starts a running check under its operation
// id; the same id sent again is answered with the view as it is. A test
// completes the check with its health result. The device check records
// when the probe and the sampler were ready, the recording choice brings
// the welcome line (when one is offered), and the welcome must be
// acknowledged and completed under its own id ("onboarding_welcome_mismatch"
// otherwise). With `autoCompleteCheck` a started check completes at once
// with that health result, as a healthy backend's would, so a run of the
// program gets through the move-in without a test to finish it. Not
// thread-safe: the fake backend calls it under its own lock.
class FakeOnboarding {
 public:
  struct Check {
    std::string operationId;
    std::string status = "running";
    std::optional<std::string> healthId;
  };

  std::optional<FakeAnswer> answer(const FakeRequest& request, const FakeAccount& account);

  // The starting state of a scenario's "onboarding" section, its times
  // already expanded; throws JSONRecordError for a member of the wrong kind.
  // Its questions and consent ("address", "occupation", "categories",
  // "consent") go to `routes`, as applyScript takes them.
  void load(const JSONValue& record, FakeSessionRoutes& routes);

  // What the admin route "/_fake/onboarding" sets: "chapter" (one of the
  // five chapters), "address" ("unanswered" or "answered"), "occupation"
  // ("unanswered", "answered" or "skipped") with its "categories", and
  // "consent" (Bool); members left out stay. A change of chapter or
  // consent moves its revision on, as the backend's own writes do. Checks
  // every member before it changes anything; throws std::invalid_argument.
  void applyScript(const JSONValue& script, FakeSessionRoutes& routes);
  // The state the admin route reads back.
  JSONValue scriptState(const FakeSessionRoutes& routes) const;

  // The running check completes with the health result `healthId`.
  void complete(const std::string& healthId);

  struct Welcome {
    std::string id;
    std::string text;
    std::optional<std::int64_t> acknowledgedAt;
    bool deliveryAllowed = true;
  };

  std::int64_t revision = 0;
  std::optional<std::string> chapter;
  std::optional<std::string> recordingChoice;
  std::optional<std::int64_t> probeOkAt;
  std::optional<std::int64_t> samplerReadyAt;
  std::optional<std::int64_t> completedAt;
  std::optional<Welcome> welcome;
  // The welcome the recording choice brings; none: it brings none. An
  // empty text is the line of `welcomeLine` in the prepare request's
  // language.
  std::optional<Welcome> welcomeOnPrepare = Welcome{"welcome-1", "", std::nullopt, true};
  // A started check completes at once with this health id.
  std::optional<std::string> autoCompleteCheck;
  std::optional<Check> check;
  std::optional<std::string> healthId;  // of backendHealth
  // A move to this chapter is refused ("onboarding_chapter_refused").
  std::optional<std::string> refusedChapter;
  // Answers to commands are held until the test lets one go.
  bool holdCommands = false;
  // The operation ids of every backend-check command received, in order.
  std::vector<std::string> checkCommands;

  JSONValue view(const FakeAccount& account) const;

  // The welcome line for an Accept-Language value: Chinese, Japanese, or
  // else English.
  static std::string welcomeLine(std::string_view acceptLanguage);
};

}  // namespace kw::fake
