#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/http/HttpError.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using StoreAnalytics = StoreTest;

JSONValue lastEvent(NativeStore& store) {
  const auto& queue = store.analytics().queue();
  return queue.empty() ? JSONValue() : queue.back();
}

TEST_F(StoreAnalytics, BeforeAnyConnectionEventsCarryNoModeAndTheSystemLanguage) {
  auto store = makeStore();
  const auto context = store->analyticsContext();
  EXPECT_EQ(context.mode, "none");
  EXPECT_FALSE(context.accountID);
  EXPECT_EQ(context.language, "ja-JP");  // "system", resolved against the preferred languages
}

TEST_F(StoreAnalytics, HostedMeansTheSameEndpointTextWithTheIntegrationPresent) {
  officialEndpoint = backend.endpoint();
  struct Case {
    std::string endpoint;
    bool withIntegration;
    std::string mode;
  } cases[] = {
      {backend.endpoint(), true, "official"},
      {backend.endpoint(), false, "self_hosted"},
  };
  for (const Case& c : cases) {
    auto store = makeStore(c.withIntegration ? std::make_shared<FakeOfficial>() : nullptr);
    connect(*store);
    const auto context = store->analyticsContext();
    EXPECT_EQ(context.mode, c.mode);
    EXPECT_EQ(context.accountID.has_value(), c.mode == "official");
  }
  // A trailing slash makes another text: self-hosted.
  officialEndpoint = backend.endpoint() + "/";
  auto store = makeStore(std::make_shared<FakeOfficial>());
  connect(*store);
  EXPECT_EQ(store->analyticsContext().mode, "self_hosted");
}

TEST_F(StoreAnalytics, ConnectionResultsNameTheirModeMethodAndResult) {
  auto store = makeStore();
  store->analyticsConnection("restore", false, std::nullopt);
  JSONValue properties = *lastEvent(*store).find("properties");
  EXPECT_EQ(properties.text("mode", ""), "self_hosted");  // no integration in this build
  EXPECT_EQ(properties.text("method", ""), "restore");
  EXPECT_EQ(properties.text("result", ""), "failed");
  store->analyticsConnection("pair", true, true);
  properties = *lastEvent(*store).find("properties");
  EXPECT_EQ(properties.text("mode", ""), "official");
  EXPECT_EQ(properties.text("result", ""), "success");
}

TEST_F(StoreAnalytics, DroppedEventsAreLoggedAsWarnings) {
  auto store = std::make_unique<NativeStore>(
      [&] {
        NativeAppInputs inputs;
        inputs.connection.profileRoot = profile.path();
        return inputs;
      }(),
      nullptr, nullptr, HttpConfiguration{},
      [&] {
        auto made = environment();
        made.environment->emplace("PET_BRANNOCK_POSTHOG_HOST", "https://relay.example");
        made.environment->emplace("PET_BRANNOCK_POSTHOG_TOKEN", "token");
        made.analyticsTransport = [](HttpRequest) -> Task<void> {
          throw NativeProductAnalytics::HTTPStatus(503);
          co_return;
        };
        return made;
      }());
  store->analyticsConnection("login", true, false);
  auto sending = store->analytics().flush();
  ASSERT_TRUE(sending);
  ASSERT_TRUE(executor.runUntil([&] { return sending->isDone(); }));
  const auto dropped = records("analytics.dropped");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text("levelLabel", ""), "warn");
  EXPECT_EQ(failures("analytics.dropped"), (std::vector<std::string>{"http_503/flush"}));
}

TEST_F(StoreAnalytics, TheInterfaceLanguageOfAConnectedStoreIsItsSetting) {
  auto store = makeStore();
  connect(*store);
  store->settings.set(JSONValue::object({{"uiLanguage", "en-US"}}));
  EXPECT_EQ(store->interfaceLanguage(), "en-US");
  store->settings.set(JSONValue::object({{"uiLanguage", 7}}));
  EXPECT_EQ(store->interfaceLanguage(), "system");
}

TEST_F(StoreAnalytics, TheProjectionLaysTheBackendOverTheLocalPreferences) {
  writePreferences(R"({"scale":0.5,"alwaysOnTop":true,"debug":{"activitySamplingEnabled":true}})");
  auto store = makeStore();
  store->settings.set(parseJSON(R"({"onboarding":{"chapter":"trust","completedAt":null},"scale":0.5})"));

  const JSONValue projected = store->projectedSettings(
      parseJSON(R"({"alwaysOnTop":false,"uiLanguage":"en-US","activity":{"semanticAnalysisEnabled":false},
                   "onboarding":{"chapter":"welcome"}})"));
  EXPECT_EQ(writeJSON(projected), writeJSON(parseJSON(R"({"scale":0.5,"alwaysOnTop":false,"uiLanguage":"en-US",
      "activity":{"semanticAnalysisEnabled":false},
      "debug":{"activitySamplingEnabled":true,"activitySemanticAnalysisEnabled":false,
               "userProfileReflectionEnabled":false},
      "onboarding":{"chapter":"trust","completedAt":null}})")));

  // Malformed parts fall back: not an object counts as {}, a non-Boolean as the default.
  const JSONValue fallback = store->projectedSettings(JSONValue("not an object"));
  EXPECT_EQ(*fallback.find("debug")->find("activitySemanticAnalysisEnabled"), JSONValue(true));
  EXPECT_EQ(*fallback.find("debug")->find("userProfileReflectionEnabled"), JSONValue(false));
  EXPECT_EQ(*fallback.find("alwaysOnTop"), JSONValue(true));
}

TEST(PresenceSummary, ReadsDeviceAndStageLabel) {
  struct Case {
    const char* presence;
    std::optional<std::string> thisDevice;
    std::optional<NativeBrannockPresenceSummary> summary;
  } cases[] = {
      {"null", "dev-1", std::nullopt},
      {R"({"deviceId":"dev-1","surfaceRole":"stage","label":"Desk"})", "dev-1", {{"dev-1", true, "Desk"}}},
      {R"({"deviceId":"dev-1","surfaceRole":"panel","label":"Desk"})", "dev-1", {{"dev-1", true, std::nullopt}}},
      {R"({"deviceId":"dev-1","surfaceRole":"stage","label":"Desk"})", std::nullopt, {{"dev-1", false, "Desk"}}},
      {R"({"deviceId":7})", "dev-1", {{std::nullopt, false, std::nullopt}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeBrannockPresenceSummary::make(parseJSON(c.presence), c.thisDevice), c.summary) << c.presence;
  }
}

TEST_F(StoreAnalytics, AForegroundNoticeFileIsReadOnlyUpToItsCap) {
  const std::string record = R"({"shownAt":1700000000000})";
  struct Case {
    std::size_t size;
    bool shown;
  } cases[] = {{4096, true}, {4097, false}};
  for (const Case& c : cases) {
    std::filesystem::create_directories(profile.path() / "native-client");
    writeFile(profile.path() / "native-client" / "foreground-notice.json",
              record + std::string(c.size - record.size(), ' '));
    EXPECT_EQ(
        NativeForegroundNotice::read(profile.path() / "native-client" / "foreground-notice.json").shownAt.has_value(),
        c.shown)
        << c.size;
  }
}

TEST_F(StoreAnalytics, MarkingTheNoticeShownWritesItOnce) {
  auto store = makeStore();
  store->markForegroundNoticeShown();
  const auto file = profile.path() / "native-client" / "foreground-notice.json";
  const auto first = NativeForegroundNotice::read(file).shownAt;
  ASSERT_TRUE(first);
  EXPECT_EQ(
      *first,
      std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch()).count());
  executor.advance(std::chrono::seconds(5));
  store->markForegroundNoticeShown();
  EXPECT_EQ(NativeForegroundNotice::read(file).shownAt, first);
  EXPECT_FALSE(store->foregroundNoticeDue());
}

TEST_F(StoreAnalytics, AVoiceTranscriptJoinsTheDraftOnce) {
  struct Case {
    const char* draft;
    const char* transcript;
    const char* result;
  } cases[] = {
      {"", "hello", "hello"},
      {"hello", "hello", "hello"},
      {"first", "second", "first\nsecond"},
  };
  auto store = makeStore();
  for (const Case& c : cases) {
    store->chatDraft.set(c.draft);
    store->preserveVoiceDraft(c.transcript, "pet");
    EXPECT_EQ(*store->chatDraft, c.result);
  }
}

}  // namespace
}  // namespace kw::testing
