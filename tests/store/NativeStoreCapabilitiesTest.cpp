#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/NativeCapabilityState.h"
#include "support/documents/ClientData.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

std::vector<std::string> ids(const std::vector<OptionalCapability>& list) {
  std::vector<std::string> seen;
  for (const OptionalCapability& item : list) seen.push_back(item.id);
  return seen;
}

class StoreCapabilities : public StoreTest {
 protected:
  // Counts the times the settings window was asked to come up.
  int opened = 0;
  std::unique_ptr<NativeStore> store() {
    auto made = makeStore();
    made->navigation.onOpenSettings = [this] { ++opened; };
    return made;
  }
};

TEST_F(StoreCapabilities, OfferedFollowsTheSessionsCapabilitiesAndTheEdition) {
  auto plain = store();
  EXPECT_EQ(ids(plain->optionalCapabilities()), (std::vector<std::string>{"reminders", "agent-relay"}));
  connect(*plain, {"music.listening", "user-schedule.eventkit"});
  EXPECT_EQ(ids(plain->optionalCapabilities()),
            (std::vector<std::string>{"reminders", "agent-relay", "calendar", "music"}));
  connect(*plain, {"music.listening"});
  EXPECT_EQ(ids(plain->optionalCapabilities()), (std::vector<std::string>{"reminders", "agent-relay", "music"}));

  // The store edition is sandboxed: it cannot reach the agents' hook files.
  distribution = "mas";
  auto sandboxed = store();
  connect(*sandboxed, {"music.listening", "user-schedule.eventkit"});
  EXPECT_EQ(ids(sandboxed->optionalCapabilities()), (std::vector<std::string>{"reminders", "calendar", "music"}));
}

TEST_F(StoreCapabilities, EnabledReadsEachStateSource) {
  auto made = store();
  EXPECT_FALSE(made->capabilityIsEnabled("calendar"));  // no calendar controller
  made->settings.set(parseJSON(R"({"debug":{"activitySamplingEnabled":true},"musicListeningEnabled":true,
                                    "externalAgentActivity":{"enabled":true}})"));
  auto calendar = std::make_shared<FakeCalendarImport>(helpers.log);
  calendar->on = true;
  made->calendarImport.set(calendar);
  for (const char* on : {"recording", "calendar", "music"}) EXPECT_TRUE(made->capabilityIsEnabled(on)) << on;
  for (const char* off : {"reminders", "agent-relay", "unknown"}) EXPECT_FALSE(made->capabilityIsEnabled(off)) << off;

  made->settings.set(parseJSON(R"({"debug":{},"musicListeningEnabled":"yes"})"));
  calendar->on = false;
  for (const char* id : {"recording", "calendar", "music"}) EXPECT_FALSE(made->capabilityIsEnabled(id)) << id;
}

TEST_F(StoreCapabilities, RecordingOpensItsSettingsAndNeverSwitchesOn) {
  auto made = store();
  connect(*made);
  const JSONValue before = *made->settings;
  run(made->enableOptionalCapability("recording"));
  const NativeSettingsNavigation& settings = made->navigation.settings();
  EXPECT_EQ(*settings.selectedPane(), NativeSettingsPane::recordsPrivacy);
  EXPECT_EQ(*settings.pendingFocusRowID(), "debug.activitySamplingEnabled");
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(*made->settings, before);
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(StoreCapabilities, SwitchingOnNeedsTheCapabilityToBeOffered) {
  auto made = store();
  connect(*made, {});
  auto calendar = std::make_shared<FakeCalendarImport>(helpers.log);
  made->calendarImport.set(calendar);
  // Neither is offered without its backend capability.
  run(made->enableOptionalCapability("music"));
  run(made->enableOptionalCapability("calendar"));
  EXPECT_FALSE(made->settings->flag("musicListeningEnabled", false));
  EXPECT_TRUE(helpers.log->empty());

  connect(*made, {"music.listening", "user-schedule.eventkit"});
  run(made->enableOptionalCapability("music"));
  run(made->enableOptionalCapability("calendar"));
  run(made->enableOptionalCapability("reminders"));
  EXPECT_TRUE(made->settings->flag("musicListeningEnabled", false));
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"calendar.setEnabled true"});
  EXPECT_EQ(opened, 0);
}

TEST_F(StoreCapabilities, SettingsTargetsByPaneNameOrOlderWord) {
  auto made = store();
  const NativeSettingsNavigation& settings = made->navigation.settings();
  OptionalCapability capability;
  capability.settingsTarget = {"integrations", "externalAgentActivity.enabled"};
  made->openOptionalCapabilitySettings(capability);
  EXPECT_EQ(*settings.selectedPane(), NativeSettingsPane::general);
  EXPECT_EQ(*settings.pendingFocusRowID(), "externalAgentActivity.enabled");
  EXPECT_EQ(opened, 1);

  capability.settingsTarget = {"speech", std::nullopt};
  made->openOptionalCapabilitySettings(capability);
  EXPECT_EQ(*settings.selectedPane(), NativeSettingsPane::speech);
  EXPECT_EQ(opened, 2);

  for (const std::optional<std::string>& pane : {std::optional<std::string>("nowhere"), std::optional<std::string>()}) {
    capability.settingsTarget = {pane, "row"};
    made->openOptionalCapabilitySettings(capability);
  }
  EXPECT_EQ(*settings.selectedPane(), NativeSettingsPane::speech);
  EXPECT_EQ(opened, 2);
}

TEST(NativeCapabilityState, LabelsByStateSource) {
  const auto label = [](const std::string& source, bool calendar, const char* settings) {
    OptionalCapability capability;
    capability.stateSource = source;
    return NativeCapabilityState::status(capability, calendar, parseJSON(settings));
  };
  struct Case {
    std::string source;
    bool calendar;
    const char* settings;
    std::string expected;
  } cases[] = {
      {"conversation", false, "{}", "直接跟我说"},
      {"calendar", true, "{}", "已开"},
      {"calendar", false, "{}", "未开"},
      {"musicListeningEnabled", false, R"({"musicListeningEnabled":true})", "已开"},
      {"musicListeningEnabled", true, R"({"musicListeningEnabled":"true"})", "未开"},
      {"agent-relay", false, R"({"externalAgentActivity":{"enabled":true}})", "已开"},
      {"agent-relay", false, R"({"externalAgentActivity":{"enabled":true,"notifyWaits":false}})", "未开"},
      {"agent-relay", false, R"({"externalAgentActivity":{"enabled":true,"permissionSyncPending":true}})",
       "需要先接上"},
      {"agent-relay", false, R"({"externalAgentActivity":{"notifyWaits":true}})", "需要先接上"},
      {"agent-relay", false, "{}", "需要先接上"},
      {"debug.activitySamplingEnabled", true, R"({"debug":{"activitySamplingEnabled":true}})", "未开"},
  };
  for (const Case& c : cases) EXPECT_EQ(label(c.source, c.calendar, c.settings), c.expected) << c.source << c.settings;

  // Every label is a catalog text.
  for (const char* key : {"已开", "未开", "直接跟我说", "需要先接上"}) {
    EXPECT_TRUE(NativeLocalization::catalog().contains(key)) << key;
  }
}

}  // namespace
}  // namespace kw::testing
