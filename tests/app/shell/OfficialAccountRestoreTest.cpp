// The hosted account's refresh after launch: only for editions that sign in
// to the maker's account and profiles bound to the maker's hosted backend.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/NativeOfficialAccountRestore.h"
#include "store/NativeStoreSeams.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"

namespace kw {
namespace {

class CountingOfficial final : public OfficialIntegration {
 public:
  int refreshes = 0;
  bool fails = false;
  Task<void> refreshAccount() override {
    refreshes += 1;
    if (fails) throw std::runtime_error("account service down");
    co_return;
  }
  Task<void> startSignIn(std::string, std::string) override { co_return; }
  Task<void> confirmSignIn(std::string, std::string) override { co_return; }
  Task<void> signOut() override { co_return; }
  Task<void> requestAccountDeletion() override { co_return; }
  Task<void> checkForUpdates() override { co_return; }
  Task<void> installUpdate() override { co_return; }
  void stop() override {}
  Task<PairingInvitation> createOfficialPairingChallenge() override { throw std::runtime_error("not used"); }
  Task<void> approveOfficialPairingRequest(std::string) override { co_return; }
  JSONValue accountSnapshot() const override { return JSONValue(); }
  JSONValue updateSnapshot() const override { return JSONValue(); }
  ObserverSubscription onAccountWillChange(std::function<void()>) override { return {}; }
  ObserverSubscription onAccountSnapshot(std::function<void(const JSONValue&)>) override { return {}; }
  ObserverSubscription onUpdateWillChange(std::function<void()>) override { return {}; }
};

TEST(OfficialAccountRestore, RefreshesOnlyAProfileOfTheHostedBackend) {
  const std::string hosted = "https://api.kelwick.app";
  struct Case {
    const char* name;
    std::string distribution;
    std::optional<std::string> connected;
    std::optional<std::string> official;
    int refreshes;
  };
  const std::vector<Case> cases{
      {"website edition, hosted binding", "direct", hosted, hosted, 1},
      {"steam edition", "steam", hosted, hosted, 1},
      {"self-hosted edition", "local", hosted, hosted, 0},
      {"a word that names no edition", "nowhere", hosted, hosted, 0},
      {"bound to another backend", "direct", "https://self.example.test", hosted, 0},
      {"not connected", "direct", std::nullopt, hosted, 0},
      {"no hosted endpoint", "direct", hosted, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    ManualExecutor executor;
    auto official = std::make_shared<CountingOfficial>();
    spawn(executor, restoreOfficialAccount(official, c.distribution, c.connected, c.official));
    executor.runUntilIdle();
    EXPECT_EQ(official->refreshes, c.refreshes) << c.name;
  }

  ManualExecutor executor;
  auto official = std::make_shared<CountingOfficial>();
  auto cancelled = spawn(executor, restoreOfficialAccount(official, "direct", hosted, hosted));
  cancelled.cancel();
  executor.runUntilIdle();
  EXPECT_EQ(official->refreshes, 0) << "cancelled before the refresh";

  official->fails = true;
  auto failing = spawn(executor, restoreOfficialAccount(official, "direct", hosted, hosted));
  executor.runUntilIdle();
  EXPECT_EQ(official->refreshes, 1);
  EXPECT_NO_THROW(failing.get()) << "a failed refresh is no failure of the restore";
}

}  // namespace
}  // namespace kw
