// The login item's device methods over a login item held in memory.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/NativeLoginItemCalls.h"
#include "app/shell/NativePermissionReport.h"
#include "platform/fake/FakeLoginItem.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

using Status = platform::LoginItem::Status;

class LoginItemCalls : public ::testing::Test {
 protected:
  JSONValue call(const std::string& name, JSONValue::Object params = {}) {
    auto handle = spawn(executor, calls.call(name, std::move(params)));
    executor.runUntilIdle();
    return handle.get();
  }

  ManualExecutor executor;
  platform::FakeLoginItem item;
  std::vector<std::string> patches;
  NativeLoginItemCalls calls{item, [this](JSONValue::Object patch) -> Task<void> {
                               patches.push_back(writeJSON(JSONValue(std::move(patch))));
                               co_return;
                             }};
};

TEST_F(LoginItemCalls, OnlyTrueTurnsTheItemOnAndTheSettingFollowsTheOutcome) {
  const struct {
    JSONValue::Object params;
    bool enabled;
  } cases[] = {
      {{{"enabled", true}}, true}, {{{"enabled", false}}, false},
      {{{"enabled", true}}, true}, {{}, false},
      {{{"enabled", true}}, true}, {{{"enabled", "true"}}, false},
      {{{"enabled", true}}, true}, {{{"enabled", 1}}, false},
  };
  for (const auto& c : cases) {
    patches.clear();
    const JSONValue answer = call("window.launchAtLogin", c.params);
    const std::string enabled = c.enabled ? "true" : "false";
    EXPECT_EQ(writeJSON(answer), R"({"enabled":)" + enabled + R"(,"requiresApproval":false})");
    EXPECT_EQ(patches, std::vector<std::string>{R"({"launchAtLogin":)" + enabled + "}"});
    EXPECT_EQ(item.current == Status::enabled, c.enabled);
  }
}

TEST_F(LoginItemCalls, AFailedChangePassesThroughAndLeavesTheSetting) {
  item.failNext = std::runtime_error("read-only file system");
  EXPECT_THROW(
      {
        try {
          call("window.launchAtLogin", {{"enabled", true}});
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "read-only file system");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(patches.empty());
  EXPECT_EQ(item.current, Status::notRegistered);
}

TEST_F(LoginItemCalls, StatusAndTheUsersPlaceForIt) {
  const struct {
    Status status;
    const char* json;
  } cases[] = {
      {Status::notRegistered,
       R"({"enabled":false,"requiresApproval":false,"status":"not-registered","supported":true})"},
      {Status::enabled, R"({"enabled":true,"requiresApproval":false,"status":"enabled","supported":true})"},
      {Status::requiresApproval,
       R"({"enabled":false,"requiresApproval":true,"status":"requires-approval","supported":true})"},
      {Status::notFound, R"({"enabled":false,"requiresApproval":false,"status":"not-found","supported":true})"},
  };
  for (const auto& c : cases) {
    item.current = c.status;
    EXPECT_EQ(writeJSON(call("window.launchAtLogin.status")), c.json);
  }
  EXPECT_EQ(writeJSON(call("window.launchAtLogin.open")), R"({"ok":true})");
  EXPECT_EQ(item.settingsOpened, 1);
  EXPECT_TRUE(NativeLoginItemCalls::handles("window.launchAtLogin.open"));
  EXPECT_FALSE(NativeLoginItemCalls::handles("window.launchatlogin"));
}

// The permission report that the first run and the settings read: every
// item in both places, screen granted (nothing gates capture here), the
// accessibility item required only with the global hotkey, and the login
// item's two flags from its status.
TEST(PermissionReport, ItemsInBothPlacesAndTheLoginItemFromItsStatus) {
  // A member by path; null when any step is missing.
  const auto at = [](const JSONValue& value, std::initializer_list<std::string_view> path) {
    static const JSONValue missing;
    const JSONValue* step = &value;
    for (std::string_view key : path) {
      step = step->find(key);
      if (!step) return missing;
    }
    return *step;
  };
  const auto flag = [&](const JSONValue& value, std::initializer_list<std::string_view> path) {
    return at(value, path).boolean();
  };
  struct Row {
    Status status;
    bool hotkey;
    bool enabled, requiresApproval;
    const char* accessibility;
  };
  for (const Row& row : {Row{Status::enabled, false, true, false, "not-required"},
                         Row{Status::requiresApproval, true, false, true, "granted"},
                         Row{Status::notRegistered, false, false, false, "not-required"},
                         Row{Status::notFound, true, false, false, "granted"}}) {
    SCOPED_TRACE(std::string(platform::LoginItem::statusName(row.status)));
    const JSONValue report = nativePermissionReport(row.status, row.hotkey);
    for (std::string_view kind : {"screen", "microphone", "accessibility"}) {
      SCOPED_TRACE(std::string(kind));
      ASSERT_TRUE(at(report, {"items", kind}).isObject());
      EXPECT_EQ(at(report, {"items", kind}), at(report, {kind}));
      EXPECT_EQ(at(report, {kind, "id"}).text(), kind);
      EXPECT_EQ(flag(report, {kind, "requiresRestart"}), false);
      EXPECT_EQ(flag(report, {kind, "canOpenSettings"}), false);
      EXPECT_EQ(flag(report, {kind, "canPrompt"}), false);
    }
    EXPECT_EQ(flag(report, {"items", "screen", "granted"}), true);
    EXPECT_EQ(flag(report, {"screenRecording"}), true);
    EXPECT_EQ(at(report, {"accessibility", "status"}).text(), row.accessibility);
    EXPECT_EQ(flag(report, {"accessibility", "granted"}), std::string(row.accessibility) == "granted");
    EXPECT_EQ(flag(report, {"loginItem", "enabled"}), row.enabled);
    EXPECT_EQ(flag(report, {"loginItem", "requiresApproval"}), row.requiresApproval);
  }
}

}  // namespace
}  // namespace kw
