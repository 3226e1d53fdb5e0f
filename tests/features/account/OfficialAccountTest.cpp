// The hosted account facade over its runtime, the updater, the client
// identity and the Steam client, without a network.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "features/account/NativeOfficialAccount.h"
#include "features/account/NativeOfficialClientIdentity.h"
#include "features/account/NativeSteamHelperClient.h"
#include "features/account/NativeUpdater.h"
#include "features/account/OfficialAccountRuntime.h"
#include "services/NativeObservability.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

// How a task ended: "ok", or "<code>: <message>" of its NativeError.
std::string outcome(ManualExecutor& executor, Task<void> task) {
  auto handle = spawn(executor, std::move(task));
  executor.runUntilIdle();
  if (!handle.isDone()) return "pending";
  try {
    handle.get();
    return "ok";
  } catch (const NativeError& error) {
    return error.code().value_or("-") + ": " + error.message();
  }
}

// Counts what the facade tells the store.
struct Observed {
  explicit Observed(NativeOfficialAccount& account)
      : accountWill(account.onAccountWillChange([this] { ++accountWillChanges; })),
        snapshots(account.onAccountSnapshot([this](const JSONValue& value) { seen.push_back(writeJSON(value)); })),
        updateWill(account.onUpdateWillChange([this] { ++updateWillChanges; })) {}
  int accountWillChanges = 0;
  int updateWillChanges = 0;
  std::vector<std::string> seen;
  ObserverSubscription accountWill, snapshots, updateWill;
};

// A Steam client that only counts its use.
struct CountingSteam final : NativeSteamProviding {
  Task<void> start() override {
    ++calls;
    co_return;
  }
  Task<std::string> webAPITicket(std::string) override {
    ++calls;
    co_return "ticket";
  }
  Task<void> shutdown() override {
    ++calls;
    co_return;
  }
  int calls = 0;
};

// A runtime that records the messages it is sent.
struct RecordingRuntime final : OfficialAccountRuntime {
  Task<void> send(std::string message, JSONValue::Object body) override {
    sent.push_back(message + " " + writeJSON(JSONValue(std::move(body))));
    co_return;
  }
  Task<void> signInWithSteam(std::shared_ptr<NativeSteamProviding> steam) override {
    sent.push_back(steam ? "steam sign-in" : "steam sign-in without a client");
    co_return;
  }
  void stop() override { sent.push_back("stop"); }
  std::optional<std::string> accessToken() const override { return std::nullopt; }
  JSONValue snapshot() const override { return JSONValue::object({{"session", "signedOut"}, {"stale", true}}); }
  void setStateObserver(std::function<void(const JSONValue&)>) override {}
  std::vector<std::string> sent;
};

class OfficialAccountTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }

  static std::shared_ptr<NativeOfficialAccount> facade(std::string distribution,
                                                       std::shared_ptr<NativeSteamProviding> steam = nullptr,
                                                       std::shared_ptr<OfficialAccountRuntime> runtime = nullptr) {
    return std::make_shared<NativeOfficialAccount>(
        "https://gateway.example", "https://api.example",
        NativeOfficialClientIdentity::fromBuild({}, std::move(distribution), "x86_64"), "/profile",
        std::move(steam), nullptr, std::nullopt, std::move(runtime));
  }

  ManualExecutor executor;
};

TEST_F(OfficialAccountTest, ClientIdentityComesFromTheBuildKeysAndThisMachine) {
  struct Case {
    JSONValue::Object information;
    std::string version;
    std::string releaseChannel;
  } cases[] = {
      {{}, "0.0.0", "local"},
      {{{"CFBundleShortVersionString", "1.4.2"}, {"KelwickReleaseChannel", "beta"}}, "1.4.2", "beta"},
      // Keys that are not text are as good as absent.
      {{{"CFBundleShortVersionString", 1.4}, {"KelwickReleaseChannel", nullptr}}, "0.0.0", "local"},
  };
  for (const Case& c : cases) {
    const auto identity = NativeOfficialClientIdentity::fromBuild(c.information, "steam", "aarch64");
    EXPECT_EQ(identity, (NativeOfficialClientIdentity{c.version, "steam", c.releaseChannel, "linux", "aarch64"}))
        << c.version << " " << c.releaseChannel;
  }
  EXPECT_EQ(writeJSON(NativeOfficialClientIdentity::fromBuild({}, "direct", "x86_64").json()),
            R"({"arch":"x86_64","distribution":"direct","platform":"linux","releaseChannel":"local","version":"0.0.0"})");
}

TEST_F(OfficialAccountTest, UpdaterIsDisabledAndRefusesWithTheWayTheEditionUpdates) {
  const std::string steam[] = {"此版本由 Steam 更新。", "This version is updated through Steam.",
                               "このバージョンは Steam で更新されます。"};
  const std::string reinstall[] = {
      "此本地评估包通过重新安装更新；Direct 分发包使用已签名的原生更新源。",
      "Update this installation by reinstalling. Direct distribution uses a signed update source.",
      "このインストールは再インストールで更新します。Direct 配布版は署名済みの更新元を使います。"};
  const char* languages[] = {"zh-CN", "en-US", "ja-JP"};
  struct Case {
    const char* distribution;
    const std::string* texts;
  } cases[] = {{"steam", steam}, {"direct", reinstall}, {"mas", reinstall}, {"local", reinstall}, {"unknown", reinstall}};
  for (const Case& c : cases) {
    const NativeUpdater updater(c.distribution);
    const std::string state =
        R"({"distribution":")" + std::string(c.distribution) + R"(","status":"disabled","supported":false})";
    EXPECT_EQ(writeJSON(updater.state()), state);
    EXPECT_EQ(writeJSON(updater.invoke("app.update.status")), state);
    for (int language = 0; language < 3; ++language) {
      NativeLocalization::setLanguage(languages[language]);
      for (const char* name : {"app.update.check", "app.update.install", "app.update.other"}) {
        try {
          updater.invoke(name);
          ADD_FAILURE() << name << " answered in " << c.distribution;
        } catch (const NativeError& error) {
          EXPECT_EQ(error.message(), c.texts[language]) << c.distribution << " " << languages[language] << " " << name;
        }
      }
    }
  }
}

TEST_F(OfficialAccountTest, UpdateSnapshotIsTheUpdatersStateAndARefusedActionLeavesIt) {
  for (const char* distribution : {"steam", "direct"}) {
    auto account = facade(distribution);
    Observed observed(*account);
    const std::string state =
        R"({"distribution":")" + std::string(distribution) + R"(","status":"disabled","supported":false})";
    EXPECT_EQ(writeJSON(account->updateSnapshot()), state);
    const std::string refusal = std::string(distribution) == "steam" ? "-: 此版本由 Steam 更新。"
                                                                     : "-: 此本地评估包通过重新安装更新；Direct "
                                                                       "分发包使用已签名的原生更新源。";
    EXPECT_EQ(outcome(executor, account->checkForUpdates()), refusal);
    EXPECT_EQ(outcome(executor, account->installUpdate()), refusal);
    EXPECT_EQ(writeJSON(account->updateSnapshot()), state);
    EXPECT_EQ(observed.updateWillChanges, 0);
  }
}

TEST_F(OfficialAccountTest, UnavailableRuntimeRefusesTheAccountAndSignsOut) {
  const std::string signedOut = R"({"session":"signedOut","stale":false})";
  const std::string unavailable[] = {"official_account_unavailable: 此版本暂不支持官方账号登录。",
                                     "official_account_unavailable: This version cannot sign in to the hosted account yet.",
                                     "official_account_unavailable: このバージョンはまだ公式アカウントにサインインできません。"};
  const char* languages[] = {"zh-CN", "en-US", "ja-JP"};
  auto steam = std::make_shared<CountingSteam>();
  auto direct = facade("direct");
  auto steamEdition = facade("steam", steam);
  for (int language = 0; language < 3; ++language) {
    NativeLocalization::setLanguage(languages[language]);
    const std::string refused = unavailable[language];
    struct Case {
      const char* operation;
      NativeOfficialAccount* account;
      std::function<Task<void>(NativeOfficialAccount&)> run;
      std::string outcome;
      int notices;  // account will-change notices and snapshots sent
    } cases[] = {
        {"start sign-in", direct.get(), [](auto& a) { return a.startSignIn("a@example.com", "en-US"); }, refused, 0},
        {"confirm sign-in", direct.get(), [](auto& a) { return a.confirmSignIn("a@example.com", "123456"); },
         refused, 0},
        {"refresh", direct.get(), [](auto& a) { return a.refreshAccount(); }, refused, 0},
        {"Steam sign-in", steamEdition.get(), [](auto& a) { return a.refreshAccount(); }, refused, 0},
        {"activate activity", direct.get(), [](auto& a) { return a.activateActivity(); }, refused, 0},
        {"request deletion", direct.get(), [](auto& a) { return a.requestAccountDeletion(); }, refused, 0},
        {"sign out", direct.get(), [](auto& a) { return a.signOut(); }, "ok", 1},
        {"stop", direct.get(),
         [](auto& a) -> Task<void> {
           a.stop();
           co_return;
         },
         "ok", 1},
    };
    for (Case& c : cases) {
      Observed observed(*c.account);
      observed.seen.clear();  // the current value every new observer gets
      EXPECT_EQ(outcome(executor, c.run(*c.account)), c.outcome) << c.operation << " " << languages[language];
      EXPECT_EQ(writeJSON(c.account->accountSnapshot()), signedOut) << c.operation;
      EXPECT_EQ(observed.accountWillChanges, c.notices) << c.operation;
      EXPECT_EQ(observed.seen, std::vector<std::string>(c.notices, signedOut)) << c.operation;
    }
  }
  // The Steam client is not started for a runtime that cannot use it.
  EXPECT_EQ(steam->calls, 0);
}

TEST_F(OfficialAccountTest, EveryAccountOperationGoesToTheRuntime) {
  auto runtime = std::make_shared<RecordingRuntime>();
  auto account = facade("direct", nullptr, runtime);
  // The account snapshot is the runtime's from the start.
  EXPECT_EQ(writeJSON(account->accountSnapshot()), R"({"session":"signedOut","stale":true})");
  for (auto* task : {+[](NativeOfficialAccount& a) { return a.startSignIn("a@example.com", "ja-JP"); },
                     +[](NativeOfficialAccount& a) { return a.confirmSignIn("a@example.com", "654321"); },
                     +[](NativeOfficialAccount& a) { return a.refreshAccount(); },
                     +[](NativeOfficialAccount& a) { return a.activateActivity(); },
                     +[](NativeOfficialAccount& a) { return a.requestAccountDeletion(); },
                     +[](NativeOfficialAccount& a) { return a.signOut(); }}) {
    EXPECT_EQ(outcome(executor, task(*account)), "ok");
  }
  account->stop();
  EXPECT_EQ(runtime->sent, (std::vector<std::string>{R"(start-sign-in {"email":"a@example.com","locale":"ja-JP"})",
                                                     R"(confirm-sign-in {"email":"a@example.com","otp":"654321"})",
                                                     "refresh {}", "activate-activity {}",
                                                     "request-account-deletion {}", "sign-out {}", "stop"}));
  // The Steam edition refreshes by signing in with its Steam client.
  auto steamRuntime = std::make_shared<RecordingRuntime>();
  auto steamEdition = facade("steam", std::make_shared<CountingSteam>(), steamRuntime);
  EXPECT_EQ(outcome(executor, steamEdition->refreshAccount()), "ok");
  EXPECT_EQ(steamRuntime->sent, std::vector<std::string>{"steam sign-in"});
}

TEST_F(OfficialAccountTest, SteamHelperClientStartsNothingAndRecordsEachFailure) {
  std::vector<std::string> recorded;
  int starts = 0;
  NativeSteamHelperClient client(
      "/rt/bin/kelwick-steam-helper", "/rt/resources/steamworks_sdk", "/rt/bin/kelwick-engine-guardian", 30, 45,
      [&](std::string_view code, std::string_view stage) { recorded.push_back(std::string(code) + "/" + std::string(stage)); },
      [&] {
        ++starts;
        return std::shared_ptr<SharedEngineProcess>();
      });
  EXPECT_EQ(outcome(executor, client.start()), "-: steam_helper_unavailable");
  auto ticket = [&]() -> Task<void> { (void)co_await client.webAPITicket("kelwick"); };
  EXPECT_EQ(outcome(executor, ticket()), "-: steam_helper_unavailable");
  EXPECT_EQ(outcome(executor, client.shutdown()), "-: steam_helper_unavailable");
  EXPECT_EQ(recorded, (std::vector<std::string>{"steam_helper_unavailable/start", "steam_helper_unavailable/ticket",
                                                "steam_helper_unavailable/shutdown"}));
  EXPECT_EQ(starts, 0);

  // The default recorder writes the failure line at level "error".
  NativeObservability::State& reporting = NativeObservability::state();
  const RuntimeLogSink previous = reporting.sink();
  std::vector<std::string> lines;
  reporting.setSink([&](std::string_view level, std::string_view event, const JSONValue::Object& fields) {
    lines.push_back(std::string(level) + " " + std::string(event) + " " + fields.at("code").text() + " " +
                    fields.at("stage").text());
  });
  NativeSteamHelperClient defaults("/h", "/s", "/g", 30, 45);
  EXPECT_EQ(outcome(executor, defaults.start()), "-: steam_helper_unavailable");
  reporting.setSink(previous);
  EXPECT_EQ(lines, std::vector<std::string>{"error official.steam_failed steam_helper_unavailable start"});
}

}  // namespace
}  // namespace kw
