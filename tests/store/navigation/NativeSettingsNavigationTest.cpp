#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/navigation/NativeSettingsNavigation.h"
#include "store/navigation/NativeSettingsRegistry.h"
#include "store/navigation/NativeWorkbenchNavigation.h"
#include "support/localization/Localization.h"

using kw::NativeSettingsNavigation;
using kw::NativeSettingsRegistry;
using kw::NativeWorkbenchNavigation;
using Pane = kw::NativeSettingsPane;
using Row = kw::NativeSettingsRow;

namespace {

TEST(SettingsPane, NamesScreensAndTitlesInSidebarOrder) {
  struct Expected {
    Pane pane;
    const char* raw;
    const char* screen;
    const char* englishTitle;
  };
  const std::vector<Expected> panes = {
      {Pane::needsAttention, "needsAttention", "settings_needs_attention", "Needs attention"},
      {Pane::brannock, "brannock", "settings_brannock", "Brannock"},
      {Pane::speech, "speech", "settings_speech", "Voice & speech"},
      {Pane::recordsPrivacy, "recordsPrivacy", "settings_records_privacy", "Recording & Privacy"},
      {Pane::aiAccount, "aiAccount", "settings_ai_account", "Account & Devices"},
      {Pane::general, "general", "settings_general", "General"},
      {Pane::about, "about", "settings_about", "About"},
  };
  ASSERT_EQ(kw::allSettingsPanes.size(), panes.size());
  const std::string language = kw::NativeLocalization::language();
  kw::NativeLocalization::setLanguage("en-US");
  for (std::size_t i = 0; i < panes.size(); ++i) {
    SCOPED_TRACE(panes[i].raw);
    EXPECT_EQ(kw::allSettingsPanes[i], panes[i].pane);
    EXPECT_EQ(kw::rawValue(panes[i].pane), panes[i].raw);
    EXPECT_EQ(kw::nativeSettingsPane(panes[i].raw), panes[i].pane);
    EXPECT_EQ(kw::analyticsScreen(panes[i].pane), panes[i].screen);
    EXPECT_EQ(kw::title(panes[i].pane), panes[i].englishTitle);
  }
  // The title follows the language on every read.
  kw::NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(kw::title(Pane::general), "通用");
  kw::NativeLocalization::setLanguage(language);

  for (const char* other : {"Brannock", "", "records", "general ", "settings"}) {
    EXPECT_EQ(kw::nativeSettingsPane(other), std::nullopt) << other;
  }
}

TEST(SettingsRows, IdsAreUniqueAndOwnersFollowTheTable) {
  std::set<std::string_view> ids;
  std::map<Pane, int> perPane;
  for (Row row : kw::allSettingsRows) {
    EXPECT_TRUE(ids.insert(kw::rawValue(row)).second) << kw::rawValue(row);
    EXPECT_EQ(kw::nativeSettingsRow(kw::rawValue(row)), row);
    ++perPane[kw::owner(row)];
  }
  EXPECT_EQ(ids.size(), 54u);
  EXPECT_EQ(perPane, (std::map<Pane, int>{{Pane::needsAttention, 2},
                                          {Pane::brannock, 5},
                                          {Pane::speech, 8},
                                          {Pane::recordsPrivacy, 11},
                                          {Pane::aiAccount, 12},
                                          {Pane::general, 13},
                                          {Pane::about, 3}}));
  EXPECT_EQ(kw::nativeSettingsRow("ttsVolume"), Row::volume);
  EXPECT_EQ(kw::nativeSettingsRow("volume"), std::nullopt);
  EXPECT_EQ(kw::nativeSettingsRow("data.export"), Row::dataExport);
  // Declared among the about pane's rows, shown in the general pane.
  EXPECT_EQ(kw::owner(Row::logs), Pane::general);
  EXPECT_EQ(kw::owner(Row::capture), Pane::general);
  EXPECT_EQ(kw::owner(Row::developer), Pane::about);
}

TEST(SettingsRegistry, OlderTargetWordsLeadToRows) {
  const auto& targets = NativeSettingsRegistry::legacyTargets();
  EXPECT_EQ(targets.size(), 21u);
  const auto row = [&](const char* word) { return targets.at(word); };
  // Words that several older callers used for one place share its row.
  EXPECT_EQ(row("companion"), Row::devices);
  EXPECT_EQ(row("devices"), Row::devices);
  EXPECT_EQ(row("advanced"), Row::routes);
  EXPECT_EQ(row("routes"), Row::routes);
  EXPECT_EQ(row("lab"), Row::developer);
  EXPECT_EQ(row("diagnostics"), Row::developer);
  EXPECT_EQ(row("root"), row("brannock"));
  // A word that is also a pane's name still means a row here.
  EXPECT_EQ(row("speech"), Row::volume);
  EXPECT_EQ(row("about"), Row::version);
  EXPECT_EQ(row("records"), Row::recording);
  EXPECT_EQ(row("data"), Row::dataExport);
  EXPECT_FALSE(targets.contains("Records"));
}

TEST(SettingsNavigation, StartsOnTheCharacterPaneWithNothingPending) {
  const NativeSettingsNavigation navigation;
  EXPECT_EQ(navigation.selectedPane().get(), Pane::brannock);
  EXPECT_EQ(navigation.destinationRowID(), std::nullopt);
  EXPECT_EQ(navigation.pendingFocusRowID().get(), std::nullopt);
  EXPECT_EQ(navigation.focusRequest().get(), 0);
  EXPECT_EQ(navigation.highlightedRowID().get(), std::nullopt);
}

TEST(SettingsNavigation, SelectEndsTheHighlightAndRaisesARequestEveryTime) {
  NativeSettingsNavigation navigation;
  std::vector<std::string> order;
  std::vector<kw::ObserverSubscription> subscriptions;
  subscriptions.push_back(navigation.selectedPane().observe([&](Pane) { order.push_back("pane"); }));
  subscriptions.push_back(navigation.highlightedRowID().observe([&](const auto&) { order.push_back("highlight"); }));
  subscriptions.push_back(navigation.pendingFocusRowID().observe([&](const auto&) { order.push_back("pending"); }));
  subscriptions.push_back(navigation.focusRequest().observe([&](std::int64_t) { order.push_back("request"); }));

  navigation.select(Pane::speech, "ttsVolume");
  EXPECT_EQ(order, (std::vector<std::string>{"pane", "highlight", "pending", "request"}));
  // The focus pass scrolls and highlights, consuming the pending row.
  navigation.setHighlightedRowID("ttsVolume");
  navigation.setPendingFocusRowID(std::nullopt);

  // The same pane and row again: shown again, under a new request.
  navigation.select(Pane::speech, "ttsVolume");
  EXPECT_EQ(navigation.highlightedRowID().get(), std::nullopt);
  EXPECT_EQ(navigation.pendingFocusRowID().get(), "ttsVolume");
  EXPECT_EQ(navigation.focusRequest().get(), 2);

  // No row: nothing pending, but the destination of the last request is
  // what the panes read, so it follows too.
  navigation.select(Pane::general, std::nullopt);
  EXPECT_EQ(navigation.selectedPane().get(), Pane::general);
  EXPECT_EQ(navigation.pendingFocusRowID().get(), std::nullopt);
  EXPECT_EQ(navigation.destinationRowID(), std::nullopt);
  EXPECT_EQ(navigation.focusRequest().get(), 3);
}

TEST(SettingsNavigation, OpeningWithoutAPaneReopensTheLastOne) {
  NativeWorkbenchNavigation workbench;
  int opened = 0;
  workbench.onOpenSettings = [&] {
    ++opened;
    EXPECT_EQ(workbench.settings().focusRequest().get(), opened) << "selected before the window comes up";
  };
  workbench.openSettings(Pane::about, "app.info");
  workbench.openSettings(std::nullopt, std::nullopt);
  EXPECT_EQ(workbench.settings().selectedPane().get(), Pane::about);
  EXPECT_EQ(workbench.settings().pendingFocusRowID().get(), std::nullopt);
  EXPECT_EQ(opened, 2);

  workbench.openSettings(Row::logs);
  EXPECT_EQ(workbench.settings().selectedPane().get(), Pane::general);
  EXPECT_EQ(workbench.settings().pendingFocusRowID().get(), "logs");
  EXPECT_EQ(opened, 3);
}

TEST(SettingsNavigation, TargetsResolveByPaneNameThenByOlderWord) {
  struct Case {
    std::optional<std::string> pane;
    std::optional<std::string> focus;
    std::optional<Pane> shown;  // none: nothing changes, no window
  };
  const std::vector<Case> cases = {
      {"integrations", "externalAgentActivity.enabled", Pane::general},
      {"recordsPrivacy", "calendar", Pane::recordsPrivacy},
      {"speech", std::nullopt, Pane::speech},
      {"records", std::nullopt, Pane::recordsPrivacy},
      {"lab", "developer", Pane::about},
      {"Records", "calendar", std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"settings", std::nullopt, std::nullopt},
      {std::nullopt, "calendar", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pane.value_or("(none)"));
    NativeWorkbenchNavigation workbench;
    int opened = 0;
    workbench.onOpenSettings = [&] { ++opened; };
    EXPECT_EQ(workbench.openSettingsTarget(c.pane, c.focus), c.shown.has_value());
    EXPECT_EQ(opened, c.shown ? 1 : 0);
    EXPECT_EQ(workbench.settings().selectedPane().get(), c.shown.value_or(Pane::brannock));
    EXPECT_EQ(workbench.settings().focusRequest().get(), c.shown ? 1 : 0);
    EXPECT_EQ(workbench.settings().pendingFocusRowID().get(), c.shown ? c.focus : std::nullopt);
  }
}

}  // namespace
