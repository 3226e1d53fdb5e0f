#include "app/firstrun/NativeAISharingConsentModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "store/navigation/NativeModelRoutes.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"
#include "support/json/Published.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

// The store as the card sees it. The consent change behaves as the
// store's: nothing without a record or while busy; otherwise busy for
// 100 ms, then the record comes back enabled as asked, one revision on.
struct FakeSharingStore final : NativeAISharingConsentStore {
  NativeAISharingReading reading;
  std::vector<std::string> log;
  WillChangeSignal willChange;

  NativeAISharingReading aiSharingReading() const override { return reading; }
  ObserverSubscription onAISharingWillChange(std::function<void()> observer) override {
    return willChange.subscribe(std::move(observer));
  }
  Task<void> setModelSharingConsent(bool enabled) override {
    if (!reading.consent || reading.onboardingBusy) co_return;
    log.push_back(std::string("consent ") + (enabled ? "true" : "false") + " at revision " +
                  std::to_string(reading.consent->revision));
    willChange.send();
    reading.onboardingBusy = true;
    co_await sleep(100ms);
    willChange.send();
    reading.onboardingBusy = false;
    reading.consent->enabled = enabled;
    ++reading.consent->revision;
  }
  Task<void> refreshOnboarding() override {
    log.push_back("refresh onboarding");
    co_return;
  }
};

struct Card : ::testing::Test {
  ManualExecutor executor;
  FakeSharingStore store;
  NativeAISharingConsentModel card{store, executor};
  void SetUp() override { NativeLocalization::setLanguage("zh-CN"); }
};

TEST_F(Card, ShowsEachStateOfTheRecord) {
  struct Case {
    const char* name;
    std::optional<ModelSharingConsent> consent;
    const char* state;
    bool explanation;
    const char* button;
    bool prominent, destructive, enabled;
  };
  const std::vector<Case> cases = {
      {"absent", std::nullopt, "未允许", true, "同意向所选 AI 服务分享", true, false, false},
      {"disabled", ModelSharingConsent{"g", 3, false}, "未允许", true, "同意向所选 AI 服务分享", true, false, true},
      {"enabled", ModelSharingConsent{"g", 3, true}, "已允许", false, "撤销 AI 分享授权", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.reading.consent = c.consent;
    EXPECT_EQ(card.state(), c.state);
    EXPECT_EQ(card.showsExplanation(), c.explanation);
    EXPECT_EQ(card.buttonTitle(), c.button);
    EXPECT_EQ(card.buttonProminent(), c.prominent);
    EXPECT_EQ(card.buttonDestructive(), c.destructive);
    EXPECT_EQ(card.buttonEnabled(), c.enabled);
  }
}

TEST_F(Card, TapSendsTheFlippedValueWithTheRevisionAndDisablesWhileBusy) {
  store.reading.consent = ModelSharingConsent{"g", 7, true};
  card.appear();
  executor.runUntilIdle();
  card.pressButton();
  executor.runUntilIdle();
  EXPECT_FALSE(card.buttonEnabled());
  executor.advance(100ms);
  executor.runUntilIdle();
  EXPECT_EQ(store.log, (std::vector<std::string>{"refresh onboarding", "consent false at revision 7"}));
  EXPECT_EQ(card.state(), "未允许");
  EXPECT_TRUE(card.buttonEnabled());
  card.pressButton();
  executor.advance(100ms);
  executor.runUntilIdle();
  EXPECT_EQ(store.log.back(), "consent true at revision 8");
  EXPECT_EQ(card.state(), "已允许");
}

TEST_F(Card, RouteListOnlyWithoutTheHostedAccount) {
  store.reading.hasOfficial = true;
  EXPECT_FALSE(card.showsRoutes());
  store.reading.hasOfficial = false;
  EXPECT_TRUE(card.showsRoutes());

  store.reading.settings = parseJSON(R"({
    "aiProvider": "openai", "aiModel": "gpt-main",
    "modelRouting": {
      "chat": {"enabled": true, "provider": "deepseek", "model": "ds-chat"},
      "sessionSummary": {"enabled": false, "provider": "ollama", "model": "llama"}
    }})");
  const std::vector<NativeModelRouteRow> routes = card.routes();
  std::vector<std::string> tasks;
  for (const NativeModelRouteRow& row : routes) tasks.push_back(row.task);
  EXPECT_EQ(tasks, (std::vector<std::string>{"chat", "characterJudge", "sessionSummary", "userProfileReflection",
                                             "eventReaction", "activityAnalysis", "activityRecap"}));
  EXPECT_EQ(routes[0].title, "聊天");
  EXPECT_EQ(routes[0].summary, "DeepSeek · ds-chat");
  EXPECT_EQ(routes[2].summary, "OpenAI · gpt-main");

  store.reading.settings = JSONValue(JSONValue::Object{});
  EXPECT_EQ(card.routes()[0].summary, "未连接");
}

TEST_F(Card, PrivacyLinkNeverInASelfHostedEdition) {
  store.reading.selfHosted = true;
  EXPECT_FALSE(card.showsPrivacyLink());
  store.reading.selfHosted = false;
  EXPECT_EQ(card.showsPrivacyLink(), !nativePrivacyPolicyURL().empty());
}

}  // namespace
}  // namespace kw
