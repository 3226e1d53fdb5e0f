#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/navigation/NativeWorkbenchNavigation.h"

using kw::NativeChatReference;
using kw::NativeChatReveal;
using kw::NativeSettingsPane;
using kw::NativeWorkbenchDetail;
using kw::NativeWorkbenchNavigation;
using Tab = kw::NativeWorkbenchTab;

namespace {

// A navigation model with every published field watched.
class WorkbenchNavigation : public testing::Test {
 protected:
  WorkbenchNavigation() {
    subscriptions.push_back(navigation.tab().observe([this](Tab previous) {
      tabsSeen.push_back(navigation.tab().get());
      previousTabs.push_back(previous);
    }));
    subscriptions.push_back(navigation.brannockPresented().observe([this](bool) { ++presentedNotices; }));
    subscriptions.push_back(navigation.detailPath().observe([this](const auto&) { ++pathNotices; }));
    subscriptions.push_back(navigation.onWillChange([this] { ++willChanges; }));
  }

  void stack(std::size_t pages) {
    for (std::size_t i = 0; i < pages; ++i)
      navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-" + std::to_string(i)));
  }

  void forget() {
    tabsSeen.clear();
    previousTabs.clear();
    presentedNotices = pathNotices = willChanges = 0;
  }

  NativeWorkbenchNavigation navigation;
  std::vector<kw::ObserverSubscription> subscriptions;
  std::vector<Tab> tabsSeen;
  std::vector<Tab> previousTabs;
  int presentedNotices = 0;
  int pathNotices = 0;
  int willChanges = 0;
};

TEST_F(WorkbenchNavigation, StartsOnTheHomeTabWithNothingOpen) {
  EXPECT_EQ(navigation.tab().get(), Tab::todo);
  EXPECT_FALSE(navigation.brannockPresented().get());
  EXPECT_TRUE(navigation.detailPath().get().empty());
  EXPECT_FALSE(navigation.detailBusy().get());
  EXPECT_EQ(navigation.chatReference().get(), std::nullopt);
  EXPECT_EQ(navigation.chatReveal().get(), std::nullopt);
  EXPECT_EQ(navigation.onboardingRequest().get(), 0);
  EXPECT_EQ(navigation.chatFocusRequest().get(), 0);
  EXPECT_EQ(navigation.settings().selectedPane().get(), NativeSettingsPane::brannock);
}

TEST_F(WorkbenchNavigation, TabRuleKeepsOrEmptiesTheDetailStack) {
  struct Case {
    const char* name;
    Tab from;
    std::size_t pages;
    Tab assigned;
    Tab tab;
    std::size_t pagesAfter;
    bool presented;
  };
  const std::vector<Case> cases = {
      {"review from the chat", Tab::brannock, 2, Tab::review, Tab::todo, 0, false},
      {"review from home", Tab::todo, 2, Tab::review, Tab::todo, 0, false},
      {"same tab keeps the stack", Tab::todo, 1, Tab::todo, Tab::todo, 1, false},
      {"same chat tab keeps the stack", Tab::brannock, 1, Tab::brannock, Tab::brannock, 1, false},
      {"switching empties it", Tab::todo, 2, Tab::brannock, Tab::brannock, 0, true},
      {"switching away from the chat", Tab::brannock, 1, Tab::todo, Tab::todo, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    navigation.setTab(c.from);
    navigation.setDetailPath({});
    stack(c.pages);
    forget();
    navigation.setTab(c.assigned);
    EXPECT_EQ(navigation.tab().get(), c.tab);
    EXPECT_EQ(navigation.detailPath().get().size(), c.pagesAfter);
    EXPECT_EQ(navigation.brannockPresented().get(), c.presented);
    // One assignment, told with the tab it replaced; never the review tab.
    EXPECT_EQ(tabsSeen, std::vector{c.tab});
    EXPECT_EQ(previousTabs, std::vector{c.from});
  }
}

TEST_F(WorkbenchNavigation, PresentationIsToldOnlyOfRealChanges) {
  navigation.setTab(Tab::brannock);
  EXPECT_EQ(presentedNotices, 1);
  navigation.setTab(Tab::brannock);
  navigation.setDetailPath({});
  EXPECT_EQ(presentedNotices, 1);
  stack(2);  // hidden by the first page only
  EXPECT_FALSE(navigation.brannockPresented().get());
  EXPECT_EQ(presentedNotices, 2);
  navigation.backDetail();
  EXPECT_EQ(presentedNotices, 2);
  navigation.backDetail();
  EXPECT_TRUE(navigation.brannockPresented().get());
  EXPECT_EQ(presentedNotices, 3);
}

TEST_F(WorkbenchNavigation, ShowingTheChatEmptiesTheStack) {
  navigation.setTab(Tab::brannock);
  stack(1);
  forget();
  navigation.showBrannock();
  EXPECT_TRUE(navigation.detailPath().get().empty());
  EXPECT_TRUE(navigation.brannockPresented().get());
  EXPECT_TRUE(tabsSeen.empty()) << "the tab it already had is not assigned again";

  // Even with nothing to empty, the stack is assigned, and the tab changes.
  navigation.setTab(Tab::todo);
  forget();
  navigation.showBrannock();
  EXPECT_EQ(tabsSeen, std::vector{Tab::brannock});
  EXPECT_GE(pathNotices, 1);
  EXPECT_TRUE(navigation.brannockPresented().get());
}

TEST_F(WorkbenchNavigation, DetailStackPushesEqualPagesAndPopsTheLast) {
  const auto matter = NativeWorkbenchDetail::makeMatter(kw::JSONValue::object({{"id", "m1"}, {"title", "Plan"}}));
  navigation.openDetail(matter);
  navigation.openDetail(NativeWorkbenchDetail::makeMatter(kw::JSONValue::object({{"title", "Plan"}, {"id", "m1"}})));
  navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-9"));
  ASSERT_EQ(navigation.detailPath().get().size(), 3u);
  EXPECT_EQ(navigation.detailPath().get()[0], navigation.detailPath().get()[1]);
  EXPECT_NE(navigation.detailPath().get()[1], navigation.detailPath().get()[2]);
  EXPECT_NE(NativeWorkbenchDetail::makeRecord("m1"), NativeWorkbenchDetail::makeMatter("m1"));

  navigation.backDetail();
  EXPECT_EQ(navigation.detailPath().get(), (std::vector{matter, matter}));
  navigation.backDetail();
  navigation.backDetail();
  forget();
  navigation.backDetail();
  EXPECT_EQ(pathNotices, 0);
  EXPECT_EQ(willChanges, 0);
}

TEST_F(WorkbenchNavigation, ABusyDetailPageFreezesNavigationButNotSettings) {
  navigation.setTab(Tab::brannock);
  stack(2);
  navigation.setDetailBusy(true);
  int settingsOpened = 0;
  navigation.onOpenSettings = [&] { ++settingsOpened; };
  forget();

  navigation.showBrannock();
  navigation.openDetail(NativeWorkbenchDetail::makeRecord("more"));
  navigation.backDetail();
  EXPECT_EQ(navigation.detailPath().get().size(), 2u);
  EXPECT_EQ(navigation.tab().get(), Tab::brannock);
  EXPECT_EQ(willChanges, 0);

  navigation.openSettings(NativeSettingsPane::speech, std::nullopt);
  EXPECT_EQ(navigation.settings().selectedPane().get(), NativeSettingsPane::speech);
  EXPECT_EQ(settingsOpened, 1);
}

TEST_F(WorkbenchNavigation, ResetDropsWhatBelongsToTheDataShown) {
  navigation.setTab(Tab::brannock);
  stack(2);
  navigation.setChatReference(NativeChatReference::make("Plan", "Two meetings", {"r1"}, 4));
  navigation.setChatReveal(NativeChatReveal::make("hello"));
  navigation.requestChatFocus();
  navigation.requestOnboarding();
  navigation.setDetailBusy(true);

  navigation.resetPresentation();
  EXPECT_FALSE(navigation.detailBusy().get());
  EXPECT_TRUE(navigation.detailPath().get().empty());
  EXPECT_EQ(navigation.chatReference().get(), std::nullopt);
  EXPECT_EQ(navigation.chatReveal().get(), std::nullopt);
  EXPECT_EQ(navigation.tab().get(), Tab::brannock);
  EXPECT_TRUE(navigation.brannockPresented().get());
  EXPECT_EQ(navigation.chatFocusRequest().get(), 1);
  EXPECT_EQ(navigation.onboardingRequest().get(), 1);
}

TEST_F(WorkbenchNavigation, EveryAttachmentAndRevealIsANewRequest) {
  const NativeChatReference first = NativeChatReference::make("Plan", "Two meetings", {}, 1);
  const NativeChatReference second = NativeChatReference::make("Plan", "Two meetings", {}, 1);
  EXPECT_NE(first.id, second.id);
  EXPECT_NE(first, second);
  EXPECT_NE(NativeChatReveal::make("hi"), NativeChatReveal::make("hi"));
}

TEST_F(WorkbenchNavigation, OnboardingRequestCountsBeforeTheWindowIsAsked) {
  std::vector<std::int64_t> seen;
  navigation.onRequestOnboarding = [&] { seen.push_back(navigation.onboardingRequest().get()); };
  navigation.requestOnboarding();
  navigation.requestOnboarding();
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));
}

TEST(WorkbenchTab, NamesAndButtons) {
  EXPECT_EQ(kw::nativeWorkbenchTab("todo"), Tab::todo);
  EXPECT_EQ(kw::nativeWorkbenchTab("brannock"), Tab::brannock);
  EXPECT_EQ(kw::nativeWorkbenchTab("review"), Tab::review);
  for (const char* other : {"Todo", "", "chat", "review "})
    EXPECT_EQ(kw::nativeWorkbenchTab(other), std::nullopt) << other;
  EXPECT_EQ(std::vector(kw::workbenchTabButtons.begin(), kw::workbenchTabButtons.end()),
            (std::vector{Tab::todo, Tab::brannock}));
}

}  // namespace
