#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/features/transfer/TransferFixtures.h"
#include "features/transfer/ElectronMigrationKey.h"
#include "features/transfer/NativeLegacyProfileKeys.h"
#include "support/async/Async.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

using Status = LegacyPasswordSource::Status;

std::string hex(const SecureBytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t c : bytes.span()) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// Items by "service|account"; every lookup is noted in order.
class FakeSource : public LegacyPasswordSource {
 public:
  struct Item {
    Status status;
    std::string password;
  };
  explicit FakeSource(std::map<std::string, Item> items) : items_(std::move(items)) {}
  Result find(std::string_view service, std::string_view account) override {
    const std::string key = std::string(service) + "|" + std::string(account);
    {
      std::lock_guard lock(mutex_);
      asked_.push_back(key);
    }
    auto it = items_.find(key);
    if (it == items_.end()) return {Status::notFound, {}};
    return {it->second.status, SecureBytes(it->second.password.data(), it->second.password.size())};
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::map<std::string, Item> items_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

// Holds every keychain job until the test runs it, so the test decides when
// (and whether) a lookup finishes.
struct HeldJobs {
  std::shared_ptr<std::deque<std::function<void()>>> jobs = std::make_shared<std::deque<std::function<void()>>>();
  WorkLauncher launcher() {
    return [jobs = jobs](std::function<void()> job) { jobs->push_back(std::move(job)); };
  }
  bool runOne() {
    if (jobs->empty()) return false;
    auto job = std::move(jobs->front());
    jobs->pop_front();
    job();
    return true;
  }
};

// "secret" and "other" through PBKDF2-HMAC-SHA1, "saltysalt", 1003 rounds.
constexpr const char* secretKey = "1a7404704ee35b4506624ed49171a534";
constexpr const char* otherKey = "4853c69db8ff17a41fcb128b258140c3";

class NativeLegacyProfileKeysTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }

  // Runs keys() to its end, letting every held lookup finish at once.
  std::vector<std::string> keysOf(std::shared_ptr<FakeSource> source) {
    NativeLegacyProfileKeys provider(source, held.launcher());
    auto handle = spawn(executor, provider.keys());
    for (int i = 0; i < 20 && !handle.isDone(); ++i) {
      executor.runUntilIdle();
      held.runOne();
      executor.runUntilIdle();
    }
    EXPECT_TRUE(handle.isDone());
    std::vector<std::string> out;
    for (const SecureBytes& key : handle.get()) out.push_back(hex(key));
    return out;
  }

  ManualExecutor executor;
  HeldJobs held;
  testing::ReportLog reports;
};

TEST_F(NativeLegacyProfileKeysTest, NamesAndAccountsGiveTheirKeys) {
  const std::string kelwick = "Kelwick Safe Storage|";
  const std::string pet = "pet-brannock Safe Storage|";
  struct Case {
    const char* what;
    std::map<std::string, FakeSource::Item> items;
    std::vector<std::string> keys;
    std::vector<std::string> asked;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"nothing stored: no key is derived from an empty password",
       {},
       {},
       {kelwick + "Kelwick", kelwick + "Kelwick Key", pet + "pet-brannock", pet + "pet-brannock Key"},
       2},
      {"the same password under both names gives one key",
       {{kelwick + "Kelwick", {Status::found, "secret"}}, {pet + "pet-brannock", {Status::found, "secret"}}},
       {secretKey},
       {kelwick + "Kelwick", pet + "pet-brannock"},
       0},
      {"an item only under the \" Key\" account is found by the second search",
       {{kelwick + "Kelwick Key", {Status::found, "secret"}}, {pet + "pet-brannock", {Status::found, "other"}}},
       {secretKey, otherKey},
       {kelwick + "Kelwick", kelwick + "Kelwick Key", pet + "pet-brannock"},
       0},
      {"an empty item stops its name, even with a password under \" Key\"",
       {{kelwick + "Kelwick", {Status::found, ""}},
        {kelwick + "Kelwick Key", {Status::found, "secret"}},
        {pet + "pet-brannock Key", {Status::found, "other"}}},
       {otherKey},
       {kelwick + "Kelwick", pet + "pet-brannock", pet + "pet-brannock Key"},
       1},
      {"a denied first name still lets the second be tried",
       {{kelwick + "Kelwick", {Status::failed, ""}}, {pet + "pet-brannock", {Status::found, "other"}}},
       {otherKey},
       {kelwick + "Kelwick", pet + "pet-brannock"},
       1},
  };
  for (const Case& c : cases) {
    testing::ReportLog log;
    auto source = std::make_shared<FakeSource>(c.items);
    EXPECT_EQ(keysOf(source), c.keys) << c.what;
    EXPECT_EQ(source->asked(), c.asked) << c.what;
    EXPECT_EQ(log.count("legacy_profile_key_unavailable migration_secure_state_unavailable source_key warn"),
              c.warnings)
        << c.what;
    EXPECT_EQ(log.lines().size(), c.warnings) << c.what;
  }
}

TEST_F(NativeLegacyProfileKeysTest, CancelWhileALookupBlocksEndsWithoutWarning) {
  auto source = std::make_shared<FakeSource>(std::map<std::string, FakeSource::Item>{});
  NativeLegacyProfileKeys provider(source, held.launcher());
  auto handle = spawn(executor, provider.keys());
  executor.runUntilIdle();
  ASSERT_EQ(held.jobs->size(), 1u);  // the first lookup is pending
  handle.cancel();
  executor.runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  EXPECT_THROW(handle.get(), CancellationError);
  EXPECT_TRUE(reports.lines().empty());
  // The lookup that had not started is never run, and no second name follows.
  held.runOne();
  executor.runUntilIdle();
  EXPECT_TRUE(source->asked().empty());
  EXPECT_TRUE(held.jobs->empty());
}

TEST_F(NativeLegacyProfileKeysTest, UnansweredLookupTimesOutAfterThirtySeconds) {
  NativeLocalization::setLanguage("en-US");
  auto source = std::make_shared<FakeSource>(
      std::map<std::string, FakeSource::Item>{{"pet-brannock Safe Storage|pet-brannock", {Status::found, "other"}}});

  // The search alone fails with the secure store's localized time-out.
  auto read = spawn(executor, ElectronMigrationKey::read({"Kelwick"}, source, held.launcher()));
  executor.runUntilIdle();
  executor.advance(std::chrono::milliseconds(29999));
  EXPECT_FALSE(read.isDone());
  executor.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(read.isDone());
  try {
    read.get();
    ADD_FAILURE() << "expected the time-out";
  } catch (const NativeError& e) {
    EXPECT_EQ(e.message(),
              "Keychain operation timed out. Handle the system permission prompt and retry. Read back the result "
              "to confirm a save or deletion.");
    EXPECT_FALSE(e.code().has_value());
  }
  held.jobs->clear();

  // The provider records the time-out for the first name and goes on.
  NativeLegacyProfileKeys provider(source, held.launcher());
  auto handle = spawn(executor, provider.keys());
  executor.runUntilIdle();
  executor.advance(std::chrono::seconds(30));
  executor.runUntilIdle();
  held.jobs->pop_front();  // the stalled first lookup never answers
  ASSERT_TRUE(held.runOne());
  executor.runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  auto keys = handle.get();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(hex(keys[0]), otherKey);
  EXPECT_EQ(reports.lines(), std::vector<std::string>{"legacy_profile_key_unavailable unknown:nativeerror source_key warn"});
}

}  // namespace
}  // namespace kw
