// The demo scenario that scripts/run serves, read through the client's own
// session: every answer the program asks for at start and on its pages must
// pass the session's checks on any day, in any zone, or the demo shows an
// error where it should show data.

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/control/BackendControlClient.h"
#include "backend/records/OnboardingReceiptJournal.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/OnboardingView.h"
#include "app/review/NativeReviewPresentation.h"
#include "backend/transport/BackendClient.h"
#include "support/base/UUID.h"
#include "support/calendar/Calendar.h"
#include "support/http/HttpSession.h"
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

  std::shared_ptr<NativeBackendSession> session() { return sessionOf(backend); }
  static std::shared_ptr<NativeBackendSession> sessionOf(fake::FakeBackend& server) {
    const fake::FakeAccount account = server.account();
    BackendBinding binding = BackendBinding::make(server.endpoint(), account.serverId, account.accountId,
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
      {"model configuration", [&] { return s->modelConfiguration(std::nullopt); }},
      {"diagnostics", [&] { return s->client()->diagnosticLogs("all", ""); }},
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

// The demo's coding agent may report to the account while recording stays
// off until the user turns it on.
TEST_P(DemoScenario, TheAccountTakesCodingAgentsWithRecordingOff) {
  const ScreenCapturePermission permission = run(session()->screenCapturePermission());
  EXPECT_TRUE(permission.externalAgentEnabled());
  EXPECT_FALSE(permission.enabled());
}

// The devices page's account: this computer, a phone, two laptops of one
// name paired on different days, a revoked tablet and an expired device,
// read through the control client's own checks.
TEST_P(DemoScenario, TheAccountListsItsDemoDevices) {
  const fake::FakeAccount account = backend.account();
  auto control = BackendControlClient::make(
      BackendConnectionCredential{backend.endpoint(), account.serverId, account.accountId, account.deviceId,
                                  account.tokens.front()},
      HttpConfiguration{}, std::nullopt, nullptr);
  const PairedDevicePage page = run(control->devices(30, std::nullopt));
  ASSERT_EQ(page.items.size(), 6u);
  EXPECT_EQ(page.nextCursor, std::nullopt);
  std::map<std::string, int> labels;
  int revoked = 0;
  int expired = 0;
  bool self = false;
  for (const PairedDevice& device : page.items) {
    ++labels[device.label];
    revoked += device.revoked;
    expired += !device.revoked && device.expiresAt <= GetParam().millis;
    self = self || device.deviceId == account.deviceId;
  }
  EXPECT_TRUE(self);
  EXPECT_EQ(labels["Work laptop"], 2);
  EXPECT_EQ(revoked, 1);
  EXPECT_EQ(expired, 1);
}

// The relationship sheet's history: three pages of 20 changes that pass
// the session's checks, with unique ids and one change that moves nothing
// visible, over a 56-day curve ending today with two stages.
TEST_P(DemoScenario, TheRelationshipHistoryHasThreePagesAndAFullCurve) {
  auto s = session();
  std::vector<JSONValue> items;
  std::optional<std::string> cursor;
  JSONValue curve;
  int pages = 0;
  do {
    const JSONValue page = run(s->relationship(20, cursor, 56));
    ++pages;
    EXPECT_EQ(page.list("items").size(), 20u);
    items.insert(items.end(), page.list("items").begin(), page.list("items").end());
    curve = *page.find("curve");
    const JSONValue* next = page.find("nextCursor");
    cursor = next && next->isString() ? std::optional(*next->string()) : std::nullopt;
  } while (cursor && pages < 5);
  EXPECT_EQ(pages, 3);

  std::set<std::string> ids;
  int unchanged = 0;
  double newer = std::numeric_limits<double>::infinity();
  for (const JSONValue& item : items) {
    EXPECT_TRUE(ids.insert(item.text("id", "")).second) << item.text("id", "");
    bool moved = false;
    for (const char* key : {"bond", "x", "y"}) {
      moved = moved || std::trunc((*item.find("next")).number(key, 0)) != std::trunc((*item.find("previous")).number(key, 0));
    }
    unchanged += moved ? 0 : 1;
    const double at = item.number("occurredAt", 0);
    EXPECT_LT(at, newer);
    newer = at;
  }
  EXPECT_EQ(unchanged, 1);
  EXPECT_GT(newer, GetParam().millis - 57 * 86400000.0);

  ASSERT_EQ(curve.values().size(), 56u);
  EXPECT_EQ(curve.values().back().text("day", ""), today());
  int stages = 0;
  for (const JSONValue& entry : curve.values()) stages += static_cast<int>(entry.list("crossedStages").size());
  EXPECT_EQ(stages, 2);
}

// What the workbench shows from the demo: a finished onboarding (so the
// shell, not the onboarding conversation, and the consent banner may show),
// a delivery that waits for the user's consent and one to play, and a home
// page whose newest day is today.
TEST_P(DemoScenario, ShowsAFinishedOnboardingAWaitingDeliveryAndToday) {
  auto s = session();
  const OnboardingView onboarding = run(s->onboarding());
  ASSERT_TRUE(onboarding.completedAt.has_value());
  EXPECT_LT(*onboarding.completedAt, GetParam().millis);
  EXPECT_GT(*onboarding.completedAt, GetParam().millis - 30LL * 86400000);

  std::vector<std::string> skipped;
  const std::vector<BackendDelivery> queue = run(s->deliveries([&](std::string why) { skipped.push_back(why); }));
  EXPECT_TRUE(skipped.empty()) << skipped.front();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].stage, "attention");
  EXPECT_EQ(queue[0].kind, "proactive");
  // A line the character speaks on its own once the demo is up.
  EXPECT_EQ(queue[1].stage, "playback");
  EXPECT_TRUE(queue[1].claimRequired);

  const JSONValue days = run(s->activityMatterDays(7, std::nullopt));
  ASSERT_FALSE(days.list("days").empty());
  EXPECT_EQ(days.list("days").front().text("logicalDay", ""), today());
}

// The recap walks back through real-looking weeks: the current and eight
// earlier weeks have time, the days of those weeks compare with the 28-day
// average, older weeks are empty, and each document fits the day it was
// asked for. The "empty-week" variant has nothing yet this week but its
// coming items, which makes the recap open on last week.
TEST_P(DemoScenario, ReviewsFollowTheRequestedDay) {
  auto s = session();
  const std::string today =
      fake::expandTemplates(JSONValue("{{now-4h|date}}"), {GetParam().millis, GetParam().zone}).text();
  const std::string monday = NativeReviewPresentation::weekStart(today);
  for (int weeks = 0; weeks <= 10; ++weeks) {
    // Any day of the week asks for the week.
    const std::string asked = weeks == 0 ? today : *addCalendarDays(monday, -7 * weeks + weeks % 7);
    const JSONValue week = run(s->review("week", asked));
    const NativeReviewPresentation presentation{week};
    EXPECT_TRUE(presentation.isWeek());
    EXPECT_EQ(presentation.days().at(0).text("logicalDay", ""), *addCalendarDays(monday, -7 * weeks)) << asked;
    EXPECT_EQ(week.find("ledger")->number("yourMs", 0) > 0, weeks <= 8) << asked;
  }
  bool afterMidnight = false;
  for (int days = 0; days < 21; ++days) {
    const std::string asked = *addCalendarDays(today, -days);
    const JSONValue day = run(s->review("day", asked));
    EXPECT_EQ(day.find("ledger")->text("logicalDay", ""), asked);
    EXPECT_GE(day.find("comparison")->number("days", 0), 3) << asked;
    EXPECT_GT(day.find("ledger")->number("yourMs", 0), 0) << asked;
    for (const JSONValue& hour : day.find("ledger")->list("hours")) afterMidnight = afterMidnight || hour.number("hour", 0) >= 24;
  }
  EXPECT_TRUE(afterMidnight);

  fake::FakeScenario variant = fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json", "empty-week");
  variant.account.timeZone = GetParam().zone;
  fake::FakeBackend emptyWeek(variant, options());
  auto e = sessionOf(emptyWeek);
  const JSONValue current = run(e->review("week", today));
  EXPECT_EQ(current.find("ledger")->number("yourMs", -1), 0);
  EXPECT_FALSE(current.list("upcoming").empty());
  EXPECT_GT(run(e->review("week", *addCalendarDays(today, -7))).find("ledger")->number("yourMs", 0), 0);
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

// The onboarding journal kept in memory: one pending check per run.
class MemoryJournal final : public OnboardingReceiptJournal {
 public:
  Task<void> saveBackendCheck(PendingBackendCheck check) override {
    pending = std::move(check);
    co_return;
  }
  Task<std::optional<PendingBackendCheck>> pendingBackendCheck(BackendBinding) override { co_return pending; }
  Task<void> finishBackendCheck(PendingBackendCheck) override {
    pending.reset();
    co_return;
  }
  Task<bool> welcomeWasDisplayed(BackendBinding, std::string welcomeId) override {
    co_return displayed.count(welcomeId) > 0;
  }
  Task<void> recordWelcomeDisplayed(BackendBinding, std::string welcomeId) override {
    displayed.insert(std::move(welcomeId));
    co_return;
  }

  std::optional<PendingBackendCheck> pending;
  std::set<std::string> displayed;
};

// The demo's "onboarding" variant, which `scripts/run --onboarding` serves:
// a bound profile in the middle of its onboarding, walked to the end
// through the client's own session as the first-run pages walk it.
class DemoOnboarding : public ::testing::Test {
 protected:
  DemoOnboarding() : backend(fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json", "onboarding")) {}

  std::shared_ptr<NativeBackendSession> session(const std::string& language = "en-US") {
    const fake::FakeAccount account = backend.account();
    BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                  account.deviceId, account.generation);
    auto client = BackendClient::make(binding, account.tokens.front(), nullptr, HttpConfiguration{}, language, nullptr);
    return std::make_shared<NativeBackendSession>(client, account.capabilities, journal, nullptr);
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  // The admin route, GET without a body and POST with one.
  std::pair<int, JSONValue> admin(const std::optional<std::string>& body) {
    HttpRequest request;
    request.url = backend.origin() + "/_fake/onboarding";
    if (body) {
      request.method = "POST";
      request.body = *body;
      request.headers.emplace_back("Content-Type", "application/json");
    }
    auto http = HttpSession::make({}, std::chrono::seconds(5), std::chrono::seconds(5));
    HttpResponse answer = run(fetch(http, request, 1 << 20));
    http->invalidateAndCancel();
    return {answer.head.status, parseJSON(answer.body)};
  }

  ManualExecutor executor;
  std::shared_ptr<MemoryJournal> journal = std::make_shared<MemoryJournal>();
  fake::FakeBackend backend;
};

TEST_F(DemoOnboarding, WalksFromTrustThroughTheQuestionsAndTheMoveInToTheEnd) {
  auto s = session();
  OnboardingView view = run(s->onboarding());
  EXPECT_EQ(view.chapter, OnboardingView::Chapter::trust);
  EXPECT_FALSE(view.completedAt.has_value());
  EXPECT_FALSE(view.backendHealth.has_value());
  ASSERT_TRUE(s->capabilities().count("onboarding.address") && s->capabilities().count("onboarding.occupation"));
  EXPECT_EQ(run(s->onboardingAddress()).status, OnboardingAddressView::Status::unanswered);
  EXPECT_EQ(run(s->onboardingOccupation()).status, OnboardingOccupationView::Status::unanswered);
  const ModelSharingConsent consent = run(s->modelSharingConsent());
  EXPECT_FALSE(consent.enabled);

  // The about-you questions.
  EXPECT_EQ(run(s->answerOnboardingAddress("en-US", "Mika")).status, OnboardingAddressView::Status::answered);
  const OnboardingOccupationView occupation =
      run(s->answerOnboardingOccupation("onboarding", "en-US", std::vector<std::string>{"coding"}, std::nullopt));
  EXPECT_EQ(occupation.status, OnboardingOccupationView::Status::answered);
  EXPECT_EQ(occupation.chosen, std::vector<std::string>{"coding"});

  // The move-in: consent, chapter, the health check the fake completes by
  // itself, preparation with its welcome line, completion.
  EXPECT_TRUE(run(s->updateModelSharingConsent(true, consent.revision, makeUUID())).enabled);
  view = run(s->onboardingCommand({OnboardingView::Chapter::movein}, view.revision, makeUUID()));
  view = run(s->checkBackend(view.revision));
  ASSERT_TRUE(view.backendHealth.has_value());
  EXPECT_EQ(view.backendHealth->id, "health-demo-1");
  ASSERT_TRUE(view.backendCheck.has_value());
  EXPECT_EQ(view.backendCheck->status, OnboardingView::BackendCheck::Status::completed);
  EXPECT_FALSE(journal->pending.has_value()) << "the finished check stays journaled";
  view = run(s->onboardingCommand({OnboardingView::RecordingChoice::paused}, view.revision, makeUUID()));
  ASSERT_TRUE(view.welcome.has_value());
  EXPECT_FALSE(view.welcome->text.empty());
  view = run(s->onboardingCommand({OnboardingAction::Complete{view.welcome->id}}, view.revision, makeUUID()));
  EXPECT_TRUE(view.completedAt.has_value());

  const auto [status, state] = admin(std::nullopt);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(state.text("address", ""), "answered");
  EXPECT_EQ(state.text("addressValue", ""), "Mika");
  EXPECT_EQ(writeJSON(*state.find("categories")), R"(["coding"])");
  EXPECT_EQ(state.text("recordingChoice", ""), "paused");
  EXPECT_EQ(state.flag("consent", false), true);
  for (const fake::FakeRequest& request : backend.requests()) {
    EXPECT_TRUE(request.violations.empty()) << request.path << ": " << request.violations.front();
  }
}

// The welcome line comes in the language the client asks in.
TEST_F(DemoOnboarding, TheWelcomeLineFollowsTheRequestsLanguage) {
  const std::map<std::string, std::string> lines = {
      {"zh-CN", "我搬进来啦。以后我就在这儿陪着你。"},
      {"ja-JP", "引っ越してきたよ。これからはここでそばにいるね。"},
      {"en-US", "I've moved in. I'll be right here with you from now on."},
      {"fr-FR", "I've moved in. I'll be right here with you from now on."},
  };
  for (const auto& [language, line] : lines) {
    SCOPED_TRACE(language);
    backend.withOnboarding([](fake::FakeOnboarding& onboarding) { onboarding.welcome.reset(); });
    auto s = session(language);
    const OnboardingView before = run(s->onboarding());
    const OnboardingView after =
        run(s->onboardingCommand({OnboardingView::RecordingChoice::recording}, before.revision, makeUUID()));
    ASSERT_TRUE(after.welcome.has_value());
    EXPECT_EQ(after.welcome->text, line);
  }
}

// A check the scenario does not complete by itself stays running until a
// test completes it.
TEST_F(DemoOnboarding, WithoutAutoCompletionTheCheckKeepsRunning) {
  backend.withOnboarding([](fake::FakeOnboarding& onboarding) { onboarding.autoCompleteCheck.reset(); });
  auto s = session();
  const OnboardingView view = run(s->checkBackend(run(s->onboarding()).revision));
  ASSERT_TRUE(view.backendCheck.has_value());
  EXPECT_EQ(view.backendCheck->status, OnboardingView::BackendCheck::Status::running);
  EXPECT_FALSE(view.backendHealth.has_value());
  EXPECT_TRUE(journal->pending.has_value());
}

// The admin route sets the chapter, the questions and the consent, each
// change seen by the client; a bad script changes nothing.
TEST_F(DemoOnboarding, TheAdminRouteSetsTheChapterQuestionsAndConsent) {
  auto s = session();
  const OnboardingView before = run(s->onboarding());
  const auto [status, state] = admin(
      R"({"chapter":"movein","address":"answered","occupation":"answered","categories":["art_design"],"consent":true})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(state.text("chapter", ""), "movein");

  const OnboardingView after = run(s->onboarding());
  EXPECT_EQ(after.chapter, OnboardingView::Chapter::movein);
  EXPECT_EQ(after.revision, before.revision + 1) << "a client holding the old revision must not write over it";
  EXPECT_EQ(run(s->onboardingAddress()).status, OnboardingAddressView::Status::answered);
  EXPECT_EQ(run(s->onboardingOccupation()).chosen, std::vector<std::string>{"art_design"});
  EXPECT_TRUE(run(s->modelSharingConsent()).enabled);

  for (const char* bad : {R"({"chapter":"done"})", R"({"consent":"yes"})", R"({"occupation":"maybe"})",
                          R"({"categories":"coding"})", R"({"chapter":"trust","address":"later"})", "[]", "{"}) {
    SCOPED_TRACE(bad);
    const auto [refused, error] = admin(std::string(bad));
    EXPECT_EQ(refused, 400);
    EXPECT_FALSE(error.text("error", "").empty());
  }
  // Nothing of the refused scripts took effect, not even their good part.
  EXPECT_EQ(admin(std::nullopt).second.text("chapter", ""), "movein");

  // Unanswering clears what was answered.
  admin(R"({"address":"unanswered","occupation":"unanswered","consent":false})");
  EXPECT_EQ(run(s->onboardingAddress()).status, OnboardingAddressView::Status::unanswered);
  EXPECT_TRUE(run(s->onboardingOccupation()).chosen.empty());
  EXPECT_FALSE(run(s->modelSharingConsent()).enabled);
}

TEST(DemoScenarioVariants, AnUnknownVariantIsRefused) {
  EXPECT_THROW(fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json", "onbording"), std::invalid_argument);
  // The plain demo keeps its finished onboarding.
  EXPECT_FALSE(fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json").onboarding.find("autoCompleteCheck"));
}

}  // namespace
}  // namespace kw::testing
