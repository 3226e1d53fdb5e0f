#include "app/settings/NativeAccountSectionModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;
using Items = std::vector<std::string>;

class AccountSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud(R"({"session": "signedIn", "email": "", "userId": "usr_42"})");
    // The store publishes the signed-out state when a sign-out goes through.
    store.answers["cloud.logout"] = [this](const JSONValue::Object&) {
      cloud(R"({"session": "signedOut"})");
      return JSONValue(JSONValue::Object{});
    };
    store.answers["cloud.requestAccountDeletion"] = [](const JSONValue::Object&) {
      return JSONValue(JSONValue::Object{});
    };
  }
  void TearDown() override { executor.runUntilIdle(); }
  void cloud(const char* state) {
    store.change([&](NativeSettingsReading& r) { r.snapshot = JSONValue::object({{"cloud", parseJSON(state)}}); });
  }
  void deleteAndWait() {
    section.requestDeletionConfirmation();
    ASSERT_TRUE(section.confirmDeletion());
    section.confirmDeletionAction();
    EXPECT_FALSE(section.confirmDeletion());
    executor.advance(100ms);
  }

  ManualExecutor executor;
  FakeSettingsStore store;
  NativeAccountSectionModel section{store, executor};
};

TEST_F(AccountSectionTest, ItemsAndIdentityFollowTheCloudState) {
  struct Case {
    const char* name;
    const char* cloud;
    Items items;
    std::string identity, support;
  };
  const Case cases[] = {
      {"address and id", R"({"session": "signedIn", "email": "a@b.c", "userId": "u1"})",
       {"identity", "operations"}, "a@b.c", "u1"},
      {"only an id", R"({"session": "signedIn", "email": "", "userId": "u1"})", {"identity", "operations"}, "u1",
       "u1"},
      {"neither", R"({"session": "signedIn"})", {"identity", "operations"}, "", ""},
      {"a catalog key as the last error, kept verbatim",
       R"({"session": "signedIn", "email": "a@b.c", "lastError": "取消"})",
       {"identity", "lastError", "operations"}, "a@b.c", ""},
      {"signing in", R"({"session": "signingIn", "email": "a@b.c", "userId": "u1"})", {"signIn"}, "a@b.c", "u1"},
      {"no session", R"({"email": "a@b.c"})", {"signIn"}, "a@b.c", ""},
      {"not strings", R"({"session": true, "userId": 7})", {"signIn"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud(c.cloud);
    EXPECT_EQ(section.items(), c.items);
    EXPECT_EQ(section.identity(), c.identity);
    EXPECT_EQ(section.supportID(), c.support);
  }
  EXPECT_EQ(section.lastError(), "");
  cloud(R"({"session": "signedIn", "lastError": "取消"})");
  EXPECT_EQ(section.lastError(), "取消");
  store.change([](NativeSettingsReading& r) { r.snapshot = JSONValue::object({}); });
  EXPECT_EQ(section.items(), Items{"signIn"});
}

TEST_F(AccountSectionTest, TheThreeOutcomesOfADeletion) {
  struct Case {
    const char* name;
    std::vector<std::string> failing;
    std::vector<std::string> sent;
    bool succeeded;
    std::optional<std::string> error;
    Items items;
  };
  const Case cases[] = {
      {"accepted and signed out", {}, {"cloud.requestAccountDeletion", "cloud.logout"}, true, std::nullopt,
       {"signIn"}},
      {"accepted, the sign-out failed", {"cloud.logout"}, {"cloud.requestAccountDeletion", "cloud.logout"}, true,
       "backend_unreachable", {"identity", "operations"}},
      {"rejected", {"cloud.requestAccountDeletion"}, {"cloud.requestAccountDeletion"}, false, "backend_unreachable",
       {"identity", "operations"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud(R"({"session": "signedIn", "userId": "usr_42"})");
    store.calls.clear();
    store.failing.clear();
    store.change([](NativeSettingsReading& r) { r.error.reset(); });
    for (const std::string& name : c.failing) store.failing[name] = "backend_unreachable";
    NativeAccountSectionModel fresh(store, executor);
    fresh.requestDeletionConfirmation();
    fresh.confirmDeletionAction();
    executor.advance(100ms);
    EXPECT_EQ(store.callNames(), c.sent);
    EXPECT_EQ(fresh.deletionSucceeded(), c.succeeded);
    EXPECT_EQ(fresh.deletionError(), c.error);
    EXPECT_FALSE(fresh.deletionBusy());
    EXPECT_EQ(fresh.items(), c.items);
  }
}

TEST_F(AccountSectionTest, ADeletionRunsOnceAtATimeOnlyWhileSignedInAndClearsOldNotices) {
  store.failing["cloud.requestAccountDeletion"] = "account_deletion_failed";
  deleteAndWait();
  ASSERT_EQ(section.deletionError(), "account_deletion_failed");
  // The error stays through an unrelated store change.
  store.change([](NativeSettingsReading& r) { r.error.reset(); });
  EXPECT_EQ(section.deletionError(), "account_deletion_failed");

  // The next run clears the notice before it sends.
  store.failing.clear();
  store.commandDelay = 1s;
  auto run = spawn(executor, section.requestDeletion());
  executor.runUntilIdle();
  EXPECT_TRUE(section.deletionBusy());
  EXPECT_EQ(section.deletionError(), std::nullopt);
  section.requestLogout();
  section.requestDeletionConfirmation();
  EXPECT_FALSE(section.confirmLogout()) << "the operations are off while deleting";
  EXPECT_FALSE(section.confirmDeletion());
  auto again = spawn(executor, section.requestDeletion());
  executor.runUntilIdle();
  EXPECT_TRUE(again.isDone()) << "a second run returns at once";
  executor.advance(3s);
  EXPECT_EQ(store.callNames(), (std::vector<std::string>{"cloud.requestAccountDeletion",
                                                         "cloud.requestAccountDeletion", "cloud.logout"}));
  EXPECT_TRUE(section.deletionSucceeded());

  // Signed out between the dialog and the confirmation: nothing is sent and
  // nothing changes.
  store.calls.clear();
  section.requestDeletionConfirmation();
  cloud(R"({"session": "signedOut"})");
  section.confirmDeletionAction();
  executor.advance(3s);
  EXPECT_TRUE(store.calls.empty());
  EXPECT_TRUE(section.deletionSucceeded());
}

TEST_F(AccountSectionTest, SignOutIsAskedFirstAndSentWithARefresh) {
  section.requestLogout();
  ASSERT_TRUE(section.confirmLogout());
  section.dismissDialogs();
  EXPECT_FALSE(section.confirmLogout());
  section.confirmLogoutAction();
  executor.advance(100ms);
  EXPECT_TRUE(store.calls.empty()) << "cancelled";
  section.requestLogout();
  section.confirmLogoutAction();
  executor.advance(100ms);
  EXPECT_EQ(store.callNames(), std::vector<std::string>{"cloud.logout"});
  EXPECT_EQ(section.items(), Items{"signIn"});
}

}  // namespace
}  // namespace kw
