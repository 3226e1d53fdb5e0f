#include <unicode/timezone.h>

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

#include "support/analytics/NativeProductAnalytics.h"
#include "support/http/HttpError.h"
#include "support/json/JSON.h"
#include "support/preferences/NativeClientPreferences.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

class AnalyticsTest : public ::testing::Test {
 protected:
  AnalyticsTest() {
    // Calendar days in UTC, so the expected day keys do not depend on the machine.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
  }

  NativeProductAnalytics::Inputs inputs() {
    NativeProductAnalytics::Inputs in;
    in.directory = folder.path();
    in.distribution = "local";
    in.version = "1.4.0";
    in.environment = {{"PET_BRANNOCK_POSTHOG_ENABLED", "1"},
                      {"PET_BRANNOCK_POSTHOG_TOKEN", "phc_test"},
                      {"PET_BRANNOCK_POSTHOG_HOST", "https://relay.example/relay/ev"}};
    in.testing = true;
    in.transport = [this](HttpRequest request) -> Task<void> {
      sent.push_back(request);
      if (failNext > 0) {
        --failNext;
        throw NativeProductAnalytics::HTTPStatus(503);
      }
      co_return;
    };
    in.logFailure = [this](const std::string& code) { failures.push_back(code); };
    return in;
  }

  std::shared_ptr<NativeProductAnalytics> make(NativeProductAnalytics::Inputs in) {
    return NativeProductAnalytics::make(executor, std::move(in));
  }
  std::shared_ptr<NativeProductAnalytics> make() { return make(inputs()); }

  // The events of every batch sent so far, by name.
  std::vector<std::string> sentEvents() {
    executor.runUntilIdle();
    std::vector<std::string> names;
    for (const auto& request : sent) {
      const JSONValue body = parseJSON(*request.body);
      for (const auto& event : body.list("batch")) names.push_back(event.text("event", ""));
    }
    return names;
  }

  ManualExecutor executor;
  testing::TemporaryFolder folder;
  std::vector<HttpRequest> sent;
  std::vector<std::string> failures;
  int failNext = 0;
};

TEST_F(AnalyticsTest, EnablingRule) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env environment;
    bool release, packaged, testing, injected, enabled;
  } cases[] = {
      {{}, true, true, false, false, true},
      {{}, true, false, false, false, false},  // a development build
      {{{"PET_BRANNOCK_POSTHOG_ENABLED", "1"}}, true, false, false, false, true},
      {{{"PET_BRANNOCK_POSTHOG_ENABLED", "0"}}, true, true, false, false, false},
      {{{"PET_BRANNOCK_POSTHOG_ENABLED", "yes"}}, true, true, false, false, true},
      {{{"PET_BRANNOCK_POSTHOG_ENABLED", "yes"}}, true, false, false, false, false},
      {{{"PET_BRANNOCK_POSTHOG_ENABLED", "1"}}, true, true, true, false, false},  // under test, no transport
      {{{"PET_BRANNOCK_POSTHOG_ENABLED", "1"}}, true, true, true, true, true},
      {{}, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeProductAnalytics::isEnabled(c.environment, c.release, c.packaged, c.testing, c.injected),
              c.enabled);
  }
  EXPECT_TRUE(NativeProductAnalytics::underTest());  // the test runner says so
  EXPECT_FALSE(NativeProductAnalytics::packagedBuild());

  auto in = inputs();
  in.environment["PET_BRANNOCK_POSTHOG_ENABLED"] = "0";
  auto off = make(in);
  off->start("normal");
  off->capture("screen_viewed", {{"screen", JSONValue("settings_about")}});
  EXPECT_TRUE(off->queue().empty());
  EXPECT_FALSE(off->flush());
}

TEST_F(AnalyticsTest, EventsMustMatchTheirSchemaExactly) {
  struct Case {
    const char* event;
    JSONValue::Object properties;
    bool kept;
  } cases[] = {
      {"app_started", {{"first_run", JSONValue(true)}, {"launch_source", JSONValue("url")}}, true},
      {"app_started", {{"first_run", JSONValue(true)}, {"launch_source", JSONValue("URL")}}, false},
      {"app_started", {{"first_run", JSONValue(1)}, {"launch_source", JSONValue("url")}}, false},
      {"app_started",
       {{"first_run", JSONValue(true)}, {"launch_source", JSONValue("url")}, {"x", JSONValue(1)}},
       false},
      {"onboarding_step_completed", {{"step", JSONValue("account")}, {"result", JSONValue("success")}}, false},
      {"onboarding_step_completed",
       {{"step", JSONValue("account")}, {"result", JSONValue("success")}, {"duration_ms", JSONValue(0)}},
       true},
      {"onboarding_step_completed",
       {{"step", JSONValue("account")}, {"result", JSONValue("success")}, {"duration_ms", JSONValue(-1)}},
       false},
      {"app_session_ended", {{"duration_seconds", JSONValue(std::numeric_limits<double>::infinity())}}, false},
      {"permission_status", {{"permission", JSONValue("microphone")}, {"status", JSONValue("restricted")}}, false},
      {"permission_status", {{"permission", JSONValue("microphone")}, {"status", JSONValue("not-determined")}}, false},
      {"screen_viewed", {{"screen", JSONValue("settings_brannock")}}, true},
      {"screen_viewed", {{"screen", JSONValue("settings")}}, false},
      {"app_daily_active", {{"local_hour", JSONValue(23.5)}}, true},
      {"Screen_Viewed", {{"screen", JSONValue("settings_brannock")}}, false},
      {"chat_message_sent", {{"input", JSONValue("voice")}, {"surface", JSONValue("pet")}}, true},
      {"pet_interaction", {{"kind", JSONValue("drag")}}, true},
      {"recording_toggled", {{"enabled", JSONValue("true")}, {"source", JSONValue("pet")}}, false},
  };
  auto analytics = make();
  for (const Case& c : cases) {
    const std::size_t before = analytics->queue().size();
    analytics->capture(c.event, c.properties);
    EXPECT_EQ(analytics->queue().size(), before + (c.kept ? 1 : 0))
        << c.event << " " << writeJSON(JSONValue(c.properties));
  }
}

TEST_F(AnalyticsTest, EventRecordsCarryTheCommonContext) {
  auto analytics = make();
  analytics->context = [] { return NativeProductAnalytics::Context{"ja-JP", "official", "acct_1"}; };
  analytics->capture("pet_interaction", {{"kind", JSONValue("touch")}});
  analytics->context = [] { return NativeProductAnalytics::Context{"zh-CN", "self_hosted", "acct_1"}; };
  analytics->capture("pet_interaction", {{"kind", JSONValue("touch")}});
  analytics->context = [] { return NativeProductAnalytics::Context{"de", "other", std::nullopt}; };
  analytics->capture("pet_interaction", {{"kind", JSONValue("touch")}});

  const auto& queue = analytics->queue();
  ASSERT_EQ(queue.size(), 3u);
  const JSONValue& first = queue[0];
  EXPECT_EQ(first.text("event", ""), "pet_interaction");
  EXPECT_EQ(first.text("distinct_id", ""), analytics->installID());
  EXPECT_EQ(first.text("timestamp", ""), "2023-11-14T22:13:20Z");
  const JSONValue& p = *first.find("properties");
  EXPECT_EQ(p.number("telemetry_schema_version", 0), 2);
  EXPECT_EQ(p.text("app_version", ""), "1.4.0");
  EXPECT_EQ(p.text("platform", ""), "linux");
  EXPECT_TRUE(p.text("arch", "") == "x64" || p.text("arch", "") == "arm64");
  EXPECT_EQ(p.text("runtime_surface", ""), "linux_native");
  EXPECT_EQ(p.text("distribution", ""), "direct");
  EXPECT_EQ(p.text("app_language", ""), "ja");
  EXPECT_EQ(p.text("release_channel", ""), "development");
  EXPECT_EQ(p.text("identity_source", ""), "install");
  EXPECT_EQ(p.text("session_id", ""), analytics->sessionID());
  EXPECT_EQ(p.text("connection_mode", ""), "official");
  EXPECT_EQ(p.text("account_analytics_id", ""), NativeProductAnalytics::accountAnalyticsID("acct_1"));
  EXPECT_EQ(p.text("account_analytics_id", "").size(), 32u);

  const JSONValue& second = *queue[1].find("properties");
  EXPECT_EQ(second.text("app_language", ""), "zh-cn");
  EXPECT_EQ(second.text("connection_mode", ""), "self_hosted");
  EXPECT_FALSE(second.find("account_analytics_id"));
  const JSONValue& third = *queue[2].find("properties");
  EXPECT_EQ(third.text("app_language", ""), "en");
  EXPECT_EQ(third.text("connection_mode", ""), "none");
}

TEST_F(AnalyticsTest, TheTwentiethEventSendsTheBatch) {
  auto analytics = make();
  for (int i = 0; i < 19; ++i) analytics->capture("pet_interaction", {{"kind", JSONValue("touch")}});
  EXPECT_EQ(analytics->queue().size(), 19u);
  EXPECT_TRUE(sentEvents().empty());
  analytics->capture("pet_interaction", {{"kind", JSONValue("drag")}});
  EXPECT_TRUE(analytics->queue().empty());
  EXPECT_EQ(sentEvents().size(), 20u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "https://relay.example/relay/ev/batch/");
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(*findHeader(sent[0].headers, "Content-Type"), "application/json");
  EXPECT_EQ(sent[0].timeout, seconds(2));
  EXPECT_EQ(parseJSON(*sent[0].body).text("api_key", ""), "phc_test");
}

TEST_F(AnalyticsTest, TheTickSendsEveryThirtySecondsAndHoldsTheClientWeakly) {
  auto analytics = make();
  analytics->start("login_item");
  analytics->start("normal");                // once per process
  EXPECT_EQ(analytics->queue().size(), 2u);  // app_started, app_daily_active
  executor.advance(seconds(29));
  EXPECT_TRUE(sentEvents().empty());
  executor.advance(seconds(1));
  EXPECT_EQ(sentEvents(), (std::vector<std::string>{"app_started", "app_daily_active"}));
  EXPECT_EQ(parseJSON(*sent[0].body).list("batch")[0].find("properties")->text("launch_source", ""), "login_item");

  analytics->capture("pet_interaction", {{"kind", JSONValue("touch")}});
  executor.advance(seconds(30));
  EXPECT_EQ(sent.size(), 2u);
  executor.advance(seconds(30));
  EXPECT_EQ(sent.size(), 2u);  // nothing gathered, nothing sent

  analytics.reset();
  executor.advance(seconds(60));
  EXPECT_EQ(executor.pendingTimers(), 0u);  // the loop ended with its client
}

TEST_F(AnalyticsTest, OneReportPerRunOfFailures) {
  auto analytics = make();
  auto sendOne = [&](bool fail) {
    failNext = fail ? 1 : 0;
    analytics->capture("pet_interaction", {{"kind", JSONValue("touch")}});
    auto task = analytics->flush();
    ASSERT_TRUE(task);
    executor.runUntilIdle();
  };
  sendOne(true);
  sendOne(true);
  EXPECT_EQ(failures, (std::vector<std::string>{"http_503"}));
  sendOne(false);
  sendOne(true);
  EXPECT_EQ(failures, (std::vector<std::string>{"http_503", "http_503"}));
  EXPECT_EQ(sent.size(), 4u);  // no retries
}

TEST_F(AnalyticsTest, AnUnusableRelayDropsTheBatch) {
  for (const char* host : {"http://relay.example/relay/ev", "https://user@relay.example/", "not a url", ""}) {
    SCOPED_TRACE(host);
    failures.clear();
    auto in = inputs();
    in.environment["PET_BRANNOCK_POSTHOG_HOST"] = host;
    auto analytics = make(in);
    EXPECT_FALSE(analytics->endpoint());
    analytics->capture("pet_interaction", {{"kind", JSONValue("touch")}});
    EXPECT_FALSE(analytics->flush());
    EXPECT_TRUE(analytics->queue().empty());
    EXPECT_EQ(failures, (std::vector<std::string>{"endpoint_unavailable"}));
  }
  auto in = inputs();
  in.environment["PET_BRANNOCK_POSTHOG_TOKEN"] = "";
  auto noToken = make(in);
  noToken->capture("pet_interaction", {{"kind", JSONValue("touch")}});
  EXPECT_FALSE(noToken->flush());
  // The built-in relay of a build without one: nothing is sent either.
  in = inputs();
  in.environment.erase("PET_BRANNOCK_POSTHOG_HOST");
  in.environment.erase("PET_BRANNOCK_POSTHOG_TOKEN");
  auto builtIn = make(in);
  builtIn->capture("pet_interaction", {{"kind", JSONValue("touch")}});
  EXPECT_FALSE(builtIn->flush());
  EXPECT_TRUE(sentEvents().empty());
}

TEST_F(AnalyticsTest, DailyActiveOnceADayAcrossARestart) {
  auto first = make();
  EXPECT_TRUE(first->firstRun());
  first->start("normal");
  EXPECT_EQ(first->lastDay(), "1-2023-11-14");
  EXPECT_EQ(first->queue()[1].find("properties")->number("local_hour", -1), 22);
  first->endSession();

  auto restarted = make();
  EXPECT_FALSE(restarted->firstRun());
  EXPECT_EQ(restarted->installID(), first->installID());
  restarted->start("normal");
  EXPECT_EQ(restarted->queue().size(), 1u);  // app_started only: the day is stored

  executor.virtualClock().advance(hours(2));  // past midnight UTC
  executor.advance(seconds(30));
  std::vector<std::string> names = sentEvents();
  EXPECT_EQ(std::count(names.begin(), names.end(), "app_daily_active"), 2);
  EXPECT_EQ(restarted->lastDay(), "1-2023-11-15");
  EXPECT_EQ(NativeClientPreferences::analyticsFields(folder / "preferences.json").at("analyticsLastActiveDay").text(),
            "1-2023-11-15");
}

TEST_F(AnalyticsTest, AStoredInstallIdIsKeptInUpperCase) {
  ASSERT_TRUE(NativeClientPreferences::saveAnalyticsFields(
      {{"analyticsInstallId", JSONValue("3f2c1a9e-5b7d-4c1e-8a2b-9d0e1f2a3b4c")}}, folder / "preferences.json"));
  auto analytics = make();
  EXPECT_FALSE(analytics->firstRun());
  EXPECT_EQ(analytics->installID(), "3F2C1A9E-5B7D-4C1E-8A2B-9D0E1F2A3B4C");
  EXPECT_EQ(NativeClientPreferences::analyticsFields(folder / "preferences.json").at("analyticsInstallId").text(),
            "3F2C1A9E-5B7D-4C1E-8A2B-9D0E1F2A3B4C");
}

TEST_F(AnalyticsTest, VersionRule) {
  const std::string longest = "1." + std::string(118, '1');
  struct Case {
    std::string given, kept;
  } cases[] = {{"1.2.3-rc.1", "1.2.3-rc.1"},
               {"1.2.3.4.5", "0.0.0"},
               {"1.2.3-RC1", "0.0.0"},
               {"", "0.0.0"},
               {longest, longest},
               {longest + "1", "0.0.0"},
               {"2", "2"}};
  for (const Case& c : cases) {
    auto in = inputs();
    in.version = c.given;
    EXPECT_EQ(make(in)->version(), c.kept) << c.given;
  }
}

TEST_F(AnalyticsTest, StepSequences) {
  auto analytics = make();
  analytics->showStep("account", "success");
  analytics->showStep("account", "success");
  executor.virtualClock().advance(std::chrono::milliseconds(2500));
  analytics->showStep(std::nullopt, "success");
  analytics->showStep(std::nullopt, "failed");
  analytics->showStep("not_a_step", "success");
  analytics->showStep("recording", "skipped");
  const auto& queue = analytics->queue();
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0].text("event", ""), "onboarding_step_viewed");
  EXPECT_EQ(queue[1].text("event", ""), "onboarding_step_completed");
  const JSONValue& completed = *queue[1].find("properties");
  EXPECT_EQ(completed.text("step", ""), "account");
  EXPECT_EQ(completed.text("result", ""), "success");
  EXPECT_EQ(completed.number("duration_ms", 0), 2500);
  EXPECT_EQ(queue[2].find("properties")->text("step", ""), "recording");
}

TEST_F(AnalyticsTest, PermissionSequences) {
  auto analytics = make();
  analytics->permission("microphone", "restricted");
  analytics->permission("microphone", "denied");
  analytics->permission("microphone", "authorized");
  analytics->permission("calendar", "not-determined");
  analytics->permission("calendar", "granted");
  const auto& queue = analytics->queue();
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0].find("properties")->text("status", ""), "denied");
  EXPECT_EQ(queue[1].find("properties")->text("status", ""), "not_determined");
  EXPECT_EQ(queue[2].find("properties")->text("status", ""), "granted");
}

TEST_F(AnalyticsTest, EndingTheSessionAndTheFirstShowing) {
  auto analytics = make();
  analytics->endSession();  // before start: nothing
  analytics->start("normal");
  executor.virtualClock().advance(std::chrono::milliseconds(1500));
  const Clock::WallTime processStart = executor.virtualClock().wallNow() - std::chrono::microseconds(2500600);
  analytics->petFirstShown(processStart);
  analytics->petFirstShown(processStart);
  analytics->petFirstShown(std::nullopt);
  analytics->endSession();
  analytics->endSession();
  analytics->capture("pet_interaction", {{"kind", JSONValue("touch")}});

  std::vector<std::string> names = sentEvents();
  EXPECT_EQ(names,
            (std::vector<std::string>{"app_started", "app_daily_active", "pet_first_shown", "app_session_ended"}));
  JSONValue batch = parseJSON(*sent[0].body);
  EXPECT_EQ(batch.list("batch")[2].find("properties")->number("duration_ms", 0), 2501);
  EXPECT_EQ(batch.list("batch")[3].find("properties")->number("duration_seconds", 0), 1.5);

  std::optional<Clock::WallTime> started = NativeProductAnalytics::processStartDate();
  ASSERT_TRUE(started);
  auto now = Clock::system().wallNow();
  EXPECT_LE(*started, now);
  EXPECT_GT(*started, now - hours(24));
}

// The default transport against a relay on loopback over TLS: the batch as
// the relay received it, and what a refused batch reports.
TEST_F(AnalyticsTest, TheRelayReceivesTheBatch) {
  fake::FakeBackend relay(fake::FakeScenario(), fake::FakeBackend::Options{.https = true});
  relay.writeCertificate(folder / "relay-ca.pem");
  HttpConfiguration trusting;
  trusting.extraTrustedCertificates = (folder / "relay-ca.pem").string();
  auto in = inputs();
  in.environment["PET_BRANNOCK_POSTHOG_HOST"] = relay.origin() + "/relay/ev";
  // The 2-second limits run in real time; on a loaded machine, or under a
  // sanitizer, the first TLS exchange alone can take longer than that.
  in.transport = [trusting](HttpRequest request) {
    request.timeout = seconds(20);
    return NativeProductAnalytics::post(std::move(request), trusting, seconds(20));
  };
  auto analytics = make(in);
  analytics->capture("screen_viewed", {{"screen", JSONValue("workbench_chat")}});
  auto send = analytics->flush();
  ASSERT_TRUE(send);
  ASSERT_TRUE(executor.runUntil([&] { return send->isDone(); }));
  EXPECT_TRUE(failures.empty());

  fake::FakeRequest seen = relay.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/relay/ev/batch/");
  EXPECT_EQ(*seen.header("Content-Type"), "application/json");
  JSONValue body = parseJSON(seen.body);
  EXPECT_EQ(body.text("api_key", ""), "phc_test");
  ASSERT_EQ(body.list("batch").size(), 1u);
  EXPECT_EQ(body.list("batch")[0].find("properties")->text("screen", ""), "workbench_chat");

  relay.script("relay/ev/batch/", fake::FakeAnswer::error(503, "busy"));
  analytics->capture("screen_viewed", {{"screen", JSONValue("workbench_chat")}});
  send = analytics->flush();
  ASSERT_TRUE(executor.runUntil([&] { return send->isDone(); }));
  relay.script("relay/ev/batch/", fake::FakeAnswer::of(fake::FakeAnswer::Fault::notHTTP));
  analytics->capture("screen_viewed", {{"screen", JSONValue("workbench_chat")}});
  send = analytics->flush();
  ASSERT_TRUE(executor.runUntil([&] { return send->isDone(); }));
  EXPECT_EQ(failures, (std::vector<std::string>{"http_503"}));  // the second failure in a row is not reported

  EXPECT_EQ(NativeProductAnalytics::failureCode(std::make_exception_ptr(HttpError(HttpError::Kind::noAnswer, 28, ""))),
            "curl:28");
  EXPECT_EQ(NativeProductAnalytics::failureCode(std::make_exception_ptr(NativeProductAnalytics::HTTPStatus(0))),
            "http_0");
  EXPECT_EQ(NativeProductAnalytics::failureCode(std::make_exception_ptr(std::runtime_error("x"))), "unknown");
}

}  // namespace
}  // namespace kw
