#include "app/firstrun/NativeOnboardingPageModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeFirstRunStore.h"

namespace kw {
namespace {

using Pose = NativeFirstRunPose;
using Chapter = OnboardingView::Chapter;
using testing::FakeFirstRunStore;

const JSONValue granted = parseJSON(R"({"items": {"screen": {"granted": true}}})");
const JSONValue denied = parseJSON(R"({"items": {"screen": {"granted": false}}})");

// A connected profile at the chapter "trust" with consent and a fresh
// health, both questions offered and answered: the page starts at the
// recording consent.
void makeConnected(FakeFirstRunStore& store) {
  NativeLocalization::setLanguage("zh-CN");
  store.state.isConnected = true;
  store.state.interfaceLanguage = "zh-CN";
  store.state.onboardingState = FakeFirstRunStore::view(Chapter::trust);
  store.state.onboardingState->backendHealth = FakeFirstRunStore::health();
  store.state.modelSharingConsent = ModelSharingConsent{"g", 1, true};
  store.state.backendCapabilities = std::set<std::string>{"onboarding.address", "onboarding.occupation"};
  store.state.onboardingAddress = OnboardingAddressView::Status::answered;
  store.state.onboardingOccupation = OnboardingOccupationView::Status::answered;
  store.answers["permissions.get"] = granted;
}

bool sent(const FakeFirstRunStore& store, const std::string& entry) {
  return std::find(store.log.begin(), store.log.end(), entry) != store.log.end();
}

class NativeOnboardingPageModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeFirstRunStore store;
  int closed = 0;

  NativeOnboardingPageModelTest() { makeConnected(store); }

  std::unique_ptr<NativeOnboardingPageModel> page(bool afterImport = false) {
    return std::make_unique<NativeOnboardingPageModel>(store, executor, afterImport, [this] { ++closed; });
  }
  void settle() { executor.advance(std::chrono::seconds(5)); }
};

TEST_F(NativeOnboardingPageModelTest, PoseLinesAndButtonFollowTheState) {
  struct Case {
    const char* name;
    std::function<void(FakeFirstRunStore&)> setup;
    bool afterImport;
    Pose pose;
    std::string firstLine;
    std::string primary;
  };
  const std::vector<Case> cases = {
      {"both answered", nullptr, false, Pose::recording, "你手头在忙哪几件事，我会记得的。",
       "native-onboarding-primary"},
      {"address unanswered",
       [](FakeFirstRunStore& s) { s.state.onboardingAddress = OnboardingAddressView::Status::unanswered; }, false,
       Pose::about, "想让我怎么称呼你呢？", "native-onboarding-about-continue"},
      {"occupation unanswered",
       [](FakeFirstRunStore& s) { s.state.onboardingOccupation = OnboardingOccupationView::Status::unanswered; }, false,
       Pose::about, "你平时在这台电脑上，主要忙些什么呢？", "native-onboarding-about-continue"},
      {"question not offered by the session",
       [](FakeFirstRunStore& s) {
         s.state.onboardingAddress = OnboardingAddressView::Status::unanswered;
         s.state.backendCapabilities = std::set<std::string>{"onboarding.occupation"};
       },
       false, Pose::recording, "你手头在忙哪几件事，我会记得的。", "native-onboarding-primary"},
      {"after import is always about", nullptr, true, Pose::about, "你平时在这台电脑上，主要忙些什么呢？",
       "native-onboarding-about-continue"},
      {"a welcome arrived",
       [](FakeFirstRunStore& s) { s.state.onboardingState->welcome = FakeFirstRunStore::welcome("w", "到家啦"); },
       false, Pose::done, "到家啦", "native-onboarding-done-start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFirstRunStore local;
    makeConnected(local);
    if (c.setup) c.setup(local);
    NativeOnboardingPageModel model(local, executor, c.afterImport, nullptr);
    EXPECT_EQ(model.pose(), c.pose);
    EXPECT_EQ(model.lines().front(), c.firstLine);
    EXPECT_EQ(model.primaryIdentifier(), c.primary);
    EXPECT_EQ(model.hasCard(), c.pose != Pose::done);
    EXPECT_TRUE(model.primaryEnabled());
  }
}

TEST_F(NativeOnboardingPageModelTest, MoveInShowsTheWaitingPoseThenTheWelcome) {
  auto model = page();
  model->pressPrimary();
  executor.advance(std::chrono::milliseconds(450));  // reconcile, read, into the move-in
  EXPECT_EQ(model->pose(), Pose::done);
  EXPECT_EQ(model->lines(), std::vector<std::string>{"Brannock 在搬东西……等一下哦。"});
  EXPECT_FALSE(model->primaryEnabled());
  EXPECT_TRUE(model->primaryShowsProgress());
  EXPECT_FALSE(model->hasCard());
  settle();
  EXPECT_EQ(model->lines(), std::vector<std::string>{"欢迎回家"});
  EXPECT_TRUE(model->primaryEnabled());
  EXPECT_TRUE(sent(store, "prepare recording"));

  model->pressPrimary();
  settle();
  EXPECT_TRUE(sent(store, "complete"));
  EXPECT_TRUE(sent(store, "tab todo"));
  EXPECT_EQ(closed, 1);
}

TEST_F(NativeOnboardingPageModelTest, PermissionPathWaitsOpensSettingsAndMovesInOnTheGrant) {
  store.answers["permissions.get"] = denied;
  auto model = page();
  model->pressPrimary();  // "开始记录"
  settle();
  EXPECT_EQ(model->pose(), Pose::permission);
  EXPECT_EQ(model->primaryTitle(), "打开系统设置");
  EXPECT_FALSE(std::any_of(store.log.begin(), store.log.end(),
                           [](const std::string& e) { return e.starts_with("permissions.open"); }));
  EXPECT_FALSE(sent(store, "prepare recording"));

  model->pressPrimary();  // "打开系统设置"
  settle();
  EXPECT_TRUE(sent(store, R"(permissions.open {"kind":"screen"})"));
  EXPECT_EQ(model->pose(), Pose::permission);

  // The user grants it in the desktop's settings; the poll sees it within a second.
  store.answers["permissions.get"] = granted;
  executor.advance(std::chrono::milliseconds(1100));
  executor.advance(std::chrono::milliseconds(300));
  EXPECT_EQ(model->pose(), Pose::done);
  settle();
  EXPECT_TRUE(sent(store, "prepare recording"));
  EXPECT_FALSE(model->waitingForPermission());
  // The poll ended with the wait: no more reads.
  const auto reads = std::count(store.log.begin(), store.log.end(), "permissions.get {}");
  executor.advance(std::chrono::seconds(10));
  EXPECT_EQ(std::count(store.log.begin(), store.log.end(), "permissions.get {}"), reads);
}

TEST_F(NativeOnboardingPageModelTest, ChattingOnlyPreparesWithoutReadingPermissions) {
  auto model = page();
  model->pressQuiet();
  executor.advance(std::chrono::milliseconds(50));
  EXPECT_EQ(model->pose(), Pose::recording);  // still reconciling
  EXPECT_FALSE(model->primaryShowsProgress());
  EXPECT_TRUE(model->busy());
  settle();
  EXPECT_TRUE(sent(store, "prepare paused"));
  EXPECT_FALSE(sent(store, "permissions.get {}"));
}

// The store cannot capture the screen: the preparation fails with its code
// and no welcome. The page goes back to the recording step and says why.
TEST_F(NativeOnboardingPageModelTest, AFailedRecordingPreparationReturnsToRecordingWithItsLine) {
  store.scripts["prepare recording"] = [](NativeFirstRunReading& s) { s.error = "local_capture_unavailable"; };
  auto model = page();
  model->pressPrimary();
  settle();
  EXPECT_EQ(model->pose(), Pose::recording);
  EXPECT_EQ(model->errorLine(), "自动记录暂时受阻，请重试记录检查。");
  EXPECT_FALSE(model->busy());
  EXPECT_TRUE(model->primaryEnabled());

  // The retry runs the same move-in again.
  model->pressRetry();
  settle();
  EXPECT_EQ(std::count(store.log.begin(), store.log.end(), "prepare recording"), 2);
  EXPECT_EQ(model->errorLine(), "自动记录暂时受阻，请重试记录检查。");
}

TEST_F(NativeOnboardingPageModelTest, RetryAfterAChangedProviderChecksTheHealthAgain) {
  store.state.error = "onboarding_provider_changed";
  auto model = page();
  EXPECT_EQ(model->errorLine(), "我这边没连上……再试一次吧。");
  model->pressRetry();
  settle();
  EXPECT_TRUE(sent(store, "check"));
  EXPECT_TRUE(sent(store, "prepare recording"));
  EXPECT_EQ(store.state.error, std::nullopt);
}

TEST_F(NativeOnboardingPageModelTest, WithoutAViewButtonsAreOffAndRetryReloads) {
  store.state.onboardingState.reset();
  store.state.error = "backend_unreachable";
  auto model = page();
  EXPECT_FALSE(model->primaryEnabled());
  EXPECT_FALSE(model->quietEnabled());
  model->pressRetry();
  settle();
  EXPECT_EQ(store.log, (std::vector<std::string>{"clear error", "refresh onboarding"}));
}

TEST_F(NativeOnboardingPageModelTest, FailedReconciliationLeavesACode) {
  store.reconcileResult = false;
  auto model = page();
  model->pressPrimary();
  settle();
  EXPECT_EQ(store.state.error, "onboarding_backend_unready");
  EXPECT_FALSE(model->advancing());
  EXPECT_FALSE(sent(store, "permissions.get {}"));
}

TEST_F(NativeOnboardingPageModelTest, AboutSubmissionSendsCleanedAnswers) {
  const std::string eighty(80, 'a');
  struct Case {
    const char* name;
    bool afterImport;
    std::string address;
    std::vector<std::string> chips;
    std::string other;
    std::vector<std::string> expected;
    int closes;
  };
  const std::vector<Case> cases = {
      {"a long address with a line break",
       false,
       std::string(40, 'a') + "\n" + std::string(60, 'a'),
       {"other", "coding"},
       "  ",
       {"reconcile", "address " + eighty, R"(occupation ["coding","other"] no-other onboarding)"},
       0},
      {"spaces only, nothing chosen",
       false,
       "   ",
       {},
       "",
       {"reconcile", "address ", "occupation none no-other onboarding"},
       0},
      {"other with text",
       false,
       "小明",
       {"other"},
       " 画漫画 ",
       {"reconcile", "address 小明", R"(occupation ["other"] other=画漫画 onboarding)"},
       0},
      {"after import", true, "", {"work"}, "", {R"(occupation ["work"] no-other migration)"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFirstRunStore local;
    makeConnected(local);
    local.state.onboardingAddress = OnboardingAddressView::Status::unanswered;
    local.state.onboardingOccupation = OnboardingOccupationView::Status::unanswered;
    int closes = 0;
    NativeOnboardingPageModel model(local, executor, c.afterImport, [&] { ++closes; });
    model.appear();
    executor.advance(std::chrono::seconds(1));
    local.log.clear();
    // The address is typed over the suggested one; the view cleans it live,
    // the page cleans it again and trims it before sending.
    model.setAddress(c.address);
    for (const std::string& chip : c.chips) model.toggleOccupation(chip);
    model.setOther(c.other);
    model.submitAbout();
    executor.advance(std::chrono::seconds(5));
    std::vector<std::string> asked;
    std::copy_if(local.log.begin(), local.log.end(), std::back_inserter(asked),
                 [](const std::string& e) { return e != "clear error"; });
    EXPECT_EQ(asked, c.expected);
    EXPECT_EQ(closes, c.closes);
  }
}

TEST_F(NativeOnboardingPageModelTest, AFailedAnswerLeavesACodeAndStops) {
  store.state.onboardingAddress = OnboardingAddressView::Status::unanswered;
  store.state.onboardingOccupation = OnboardingOccupationView::Status::unanswered;
  store.addressResult = false;
  auto model = page();
  model->submitAbout();
  settle();
  EXPECT_EQ(store.state.error, "onboarding_backend_unready");
  EXPECT_FALSE(std::any_of(store.log.begin(), store.log.end(),
                           [](const std::string& e) { return e.starts_with("occupation"); }));
}

TEST_F(NativeOnboardingPageModelTest, AppearanceSuggestsAnAddressAndReadsPermissionsOnce) {
  auto model = page();
  model->appear();
  model->appear();
  settle();
  EXPECT_EQ(model->address(), "主人");
  EXPECT_EQ(std::count(store.log.begin(), store.log.end(), "permissions.get {}"), 1);
  EXPECT_TRUE(model->screenGranted());

  auto imported = page(true);
  imported->appear();
  settle();
  EXPECT_EQ(std::count(store.log.begin(), store.log.end(), "permissions.get {}"), 1);
}

TEST_F(NativeOnboardingPageModelTest, ScreenGrantReadsTheReportOrTheSnapshot) {
  struct Case {
    const char* report;
    bool granted;
  };
  for (const Case& c : std::vector<Case>{{R"({"screen": true})", true},
                                         {R"({"screen": false, "items": {"screen": {"granted": true}}})", false},
                                         {R"({"items": {"screen": null}, "screen": {"granted": true}})", true},
                                         {R"({})", false}}) {
    SCOPED_TRACE(c.report);
    store.state.permissions = parseJSON(c.report);
    EXPECT_EQ(page()->screenGranted(), c.granted);
  }
}

}  // namespace
}  // namespace kw
