#include "support/documents/OptionalCapabilityRegistry.h"

#include <gtest/gtest.h>

#include "support/documents/ClientData.h"
#include "support/documents/ClientDataTexts.h"
#include "tests/support/documents/DocumentFixtures.h"

namespace kw {
namespace {

std::vector<std::string> ids(const std::vector<OptionalCapability>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.id);
  return out;
}

TEST(OptionalCapabilityRegistryTest, AvailableFollowsPlatformAndAnnouncedCapabilities) {
  const OptionalCapabilityRegistry& registry = ClientData::optionalCapabilities();
  using Ids = std::vector<std::string>;
  struct Case {
    const char* platform;
    std::set<std::string> capabilities;
    Ids expected;
  };
  const Case cases[] = {
      {"macos", {}, {"reminders", "agent-relay"}},
      {"macos", {"user-schedule.eventkit", "music.listening"}, {"reminders", "agent-relay", "calendar", "music"}},
      {"macos", {"music.listening"}, {"reminders", "agent-relay", "music"}},
      {"macos", {"capability-offers"}, {"reminders", "agent-relay"}},
      {"ios", {"user-schedule.eventkit", "music.listening"}, {"reminders", "agent-relay"}},
      {"linux", {"user-schedule.eventkit"}, {}},
      {"MacOS", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    EXPECT_EQ(ids(registry.available(c.platform, c.capabilities)), c.expected);
  }
}

TEST(OptionalCapabilityRegistryTest, DocumentRowsAndTargets) {
  const OptionalCapabilityRegistry& registry = ClientData::optionalCapabilities();
  ASSERT_EQ(registry.items.size(), 4u);
  ASSERT_EQ(registry.offers.size(), 1u);
  const OptionalCapability& reminders = registry.items[0];
  EXPECT_FALSE(reminders.requiredCapability);
  EXPECT_FALSE(reminders.settingsTarget.pane);
  EXPECT_FALSE(reminders.settingsTarget.focus);
  EXPECT_EQ(registry.items[1].settingsTarget.focus, "externalAgentActivity.enabled");
  EXPECT_EQ(registry.items[3].stateSource, "musicListeningEnabled");
  const OptionalCapability& recording = registry.offers[0];
  EXPECT_EQ(recording.id, "recording");
  EXPECT_EQ(recording.requiredCapability, "capability-offers");
  EXPECT_EQ(recording.does, "每隔一会儿读一次屏幕上的文字，记下在用的应用和窗口标题");
}

TEST(OptionalCapabilityRegistryTest, EmptyPlatformsAndAbsentRequirement) {
  std::string text = testing::changedDocument(client_data_text::optionalCapabilities, [](JSONValue::Object& o) {
    JSONValue::Array& items = *o["items"].mutableArray();
    (*items[0].mutableObject())["platforms"] = JSONValue::Array{};
    items[1].mutableObject()->erase("requiredCapability");
  });
  OptionalCapabilityRegistry registry = ClientData::decodeOptionalCapabilities(text);
  EXPECT_FALSE(registry.items[1].requiredCapability);
  EXPECT_EQ(ids(registry.available("macos", {})), std::vector<std::string>{"agent-relay"});
}

TEST(OptionalCapabilityRegistryTest, SettingsTargetIsRequiredAndItsMembersAreNot) {
  std::string noTarget = testing::changedDocument(client_data_text::optionalCapabilities, [](JSONValue::Object& o) {
    (*o["offers"].mutableArray())[0].mutableObject()->erase("settingsTarget");
  });
  EXPECT_THROW(ClientData::decodeOptionalCapabilities(noTarget), ClientDataError);
  std::string emptyTarget = testing::changedDocument(client_data_text::optionalCapabilities, [](JSONValue::Object& o) {
    (*(*o["items"].mutableArray())[2].mutableObject())["settingsTarget"] = JSONValue::Object{};
  });
  OptionalCapabilityRegistry registry = ClientData::decodeOptionalCapabilities(emptyTarget);
  EXPECT_EQ(registry.items[2].settingsTarget, OptionalCapability::SettingsTarget{});
  std::string numberTitle = testing::changedDocument(client_data_text::optionalCapabilities, [](JSONValue::Object& o) {
    (*(*o["items"].mutableArray())[2].mutableObject())["title"] = 3;
  });
  EXPECT_THROW(ClientData::decodeOptionalCapabilities(numberTitle), ClientDataError);
}

}  // namespace
}  // namespace kw
