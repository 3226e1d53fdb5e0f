// The demo scenario that scripts/run serves, read through the client's own
// session: every answer the program asks for at start and on its pages must
// pass the session's checks on any day, in any zone, or the demo shows an
// error where it should show data.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/session/NativeBackendSession.h"
#include "backend/session/OnboardingView.h"
#include "backend/transport/BackendClient.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/FakeTemplates.h"

namespace kw::testing {
namespace {

fake::FakeScenario demo(const std::string& zone) {
  fake::FakeScenario scenario = fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json");
  scenario.account.timeZone = zone;
  return scenario;
}

struct Moment {
  const char* name;
  std::int64_t millis;
  const char* zone;
};

class DemoScenario : public ::testing::TestWithParam<Moment> {
 protected:
  DemoScenario() : backend(demo(GetParam().zone), options()) {}

  static fake::FakeBackend::Options options() {
    fake::FakeBackend::Options options;
    const std::int64_t now = GetParam().millis;
    options.wallClock = [now] { return now; };
    return options;
  }

  std::shared_ptr<NativeBackendSession> session() {
    const fake::FakeAccount account = backend.account();
    BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                  account.deviceId, account.generation);
    auto client = BackendClient::make(binding, account.tokens.front(), nullptr, HttpConfiguration{}, "en-US", nullptr);
    return std::make_shared<NativeBackendSession>(client, account.capabilities, nullptr, nullptr);
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  // Today in the scenario's zone at the test's moment.
  std::string today() const {
    return fake::expandTemplates(JSONValue("{{day}}"), {GetParam().millis, GetParam().zone}).text();
  }

  ManualExecutor executor;
  fake::FakeBackend backend;
};

TEST_P(DemoScenario, EveryReadPassesTheSessionsChecks) {
  auto s = session();
  const std::string day = today();
  const std::vector<std::pair<std::string, std::function<Task<JSONValue>()>>> reads = {
      {"settings", [&] { return s->settings(); }},
      {"character", [&] { return s->character(); }},
      {"conversations", [&] { return s->conversations(20, std::nullopt); }},
      {"history", [&] { return s->historyEntries({}); }},
      {"activity now", [&] { return s->activityNow(std::nullopt); }},
      {"workline catalog", [&] { return s->activityWorklineCatalog(100, std::nullopt); }},
      {"timeline", [&] { return s->activityTimeline(std::nullopt, std::nullopt, 100, std::nullopt, std::nullopt); }},
      {"worklines today", [&] { return s->activityWorklines("today", std::nullopt); }},
      {"matters today", [&] { return s->activityMatters("today", std::nullopt); }},
      {"matters week", [&] { return s->activityMatters("week", std::nullopt); }},
      {"matter days", [&] { return s->activityMatterDays(7, std::nullopt); }},
      {"recap today", [&] { return s->activityRecap(std::nullopt, day); }},
      {"day review", [&] { return s->review("day", day); }},
      {"week review", [&] { return s->review("week", day); }},
      {"relationship", [&] { return s->relationship(100, std::nullopt, 30); }},
      {"character history", [&] { return s->characterHistory(100, std::nullopt); }},
      {"character feed", [&] { return s->characterFeed(); }},
  };
  for (const auto& [name, read] : reads) {
    try {
      const JSONValue answer = run(read());
      EXPECT_EQ(writeJSON(answer).find("{{"), std::string::npos) << name << ": a template left unexpanded";
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << ": " << e.what();
    }
  }
  for (const fake::FakeRequest& request : backend.requests()) {
    EXPECT_TRUE(request.violations.empty()) << request.path << ": " << request.violations.front();
  }
}

// What the workbench shows from the demo: a finished onboarding (so the
// shell, not the onboarding conversation, and the consent banner may show),
// a delivery that waits for the user's consent, and a home page whose
// newest day is today.
TEST_P(DemoScenario, ShowsAFinishedOnboardingAWaitingDeliveryAndToday) {
  auto s = session();
  const OnboardingView onboarding = run(s->onboarding());
  ASSERT_TRUE(onboarding.completedAt.has_value());
  EXPECT_LT(*onboarding.completedAt, GetParam().millis);
  EXPECT_GT(*onboarding.completedAt, GetParam().millis - 30LL * 86400000);

  std::vector<std::string> skipped;
  const std::vector<BackendDelivery> queue = run(s->deliveries([&](std::string why) { skipped.push_back(why); }));
  EXPECT_TRUE(skipped.empty()) << skipped.front();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].stage, "attention");
  EXPECT_EQ(queue[0].kind, "proactive");

  const JSONValue days = run(s->activityMatterDays(7, std::nullopt));
  ASSERT_FALSE(days.list("days").empty());
  EXPECT_EQ(days.list("days").front().text("logicalDay", ""), today());
}

INSTANTIATE_TEST_SUITE_P(Days, DemoScenario,
                         ::testing::Values(Moment{"Now", fake::systemWallMillis(), "Europe/Berlin"},
                                           // Half an hour before Berlin's clocks go forward.
                                           Moment{"SpringForward", 1774744200000, "Europe/Berlin"},
                                           // New Year's morning in Tokyo, still the old year in UTC.
                                           Moment{"TokyoNewYear", 1767223800000, "Asia/Tokyo"},
                                           // A leap day's evening in Los Angeles, already March in UTC.
                                           Moment{"LosAngelesLeapDay", 1709262000000, "America/Los_Angeles"}),
                         [](const ::testing::TestParamInfo<Moment>& moment) { return std::string(moment.param.name); });

}  // namespace
}  // namespace kw::testing
