// The webhook configuration over a real folder, with the vault and the
// backend's policy as scripted closures.

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "features/webhooks/NativeJournaledWebhookConfiguration.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"
#include "tests/features/webhooks/WebhookTestSupport.h"
#include "tests/support/files/FaultyFileCalls.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using testing::failureCode;
using testing::finish;

// The backend's policy record and the vault, as the configuration sees them.
struct PolicyBackend {
  std::int64_t revision = 0;
  JSONValue policy;
  struct Configure {
    JSONValue policy;
    std::int64_t revision;
    std::string operationId;
  };
  std::vector<Configure> configures;
  std::optional<std::string> refuseConfigure;  // thrown before the change
  bool loseAnswer = false;                     // the change is made, its answer lost
  std::int64_t receiptSkew = 0;                // added to the revision answered
  Clock::Duration readDelay{0};
  std::optional<NativeWebhookCredential> vault;
  int vaultReads = 0;
  int vaultWrites = 0;

  NativeWebhookConfiguration::Operations operations() {
    NativeWebhookConfiguration::Operations made;
    made.loadCredential = [this]() -> Task<std::optional<NativeWebhookCredential>> {
      ++vaultReads;
      co_return vault;
    };
    made.saveCredential = [this](NativeWebhookCredential credential) -> Task<void> {
      credential.validate();
      ++vaultWrites;
      vault = std::move(credential);
      co_return;
    };
    made.read = [this]() -> Task<JSONValue> {
      if (readDelay.count() > 0) co_await sleep(readDelay);
      co_return record(revision);
    };
    made.configure = [this](JSONValue changed, std::int64_t expected, std::string operationId) -> Task<JSONValue> {
      configures.push_back({changed, expected, operationId});
      if (refuseConfigure) throw BackendFailure(*refuseConfigure);
      if (expected != revision) throw BackendFailure("webhook_revision_conflict");
      policy = changed;
      ++revision;
      if (loseAnswer) throw BackendFailure("network_error", std::nullopt, true);
      co_return record(revision + receiptSkew);
    };
    return made;
  }
  JSONValue record(std::int64_t answered) const {
    return JSONValue::object({{"generation", "gen_1"}, {"revision", JSONValue(answered)}, {"policy", policy}});
  }
};

JSONValue task(const std::string& connectionId, const std::string& generation = "gen_1") {
  return JSONValue::object({{"generation", generation},
                            {"taskId", "task-1"},
                            {"connectionId", connectionId},
                            {"eventId", "evt-1"},
                            {"kind", "test"},
                            {"body", "{}"},
                            {"timeoutMs", 25000},
                            {"status", "pending"},
                            {"revision", 0},
                            {"attempts", 0},
                            {"createdAt", 1},
                            {"nextAt", 1},
                            {"attemptId", nullptr},
                            {"deadline", nullptr},
                            {"result", nullptr}});
}

class NativeJournaledWebhookConfigurationTest : public ::testing::Test {
 protected:
  std::unique_ptr<NativeJournaledWebhookConfiguration> make(FileCalls& calls = FileCalls::system()) {
    return std::make_unique<NativeJournaledWebhookConfiguration>(testing::webhookBinding(), folder.path(),
                                                                 backend.operations(), calls);
  }
  // A connection the user set up earlier: its credential in the vault and
  // its policy on the backend.
  void connected(std::string preset = "generic") {
    backend.vault = NativeWebhookCredential{"conn-1", "https://hooks.example/in", preset, "agent", "tok-1", "sec-1"};
    JSONValue policy = NativeJournaledWebhookConfiguration::defaults("conn-1");
    (*policy.mutableObject())["preset"] = preset;
    backend.policy = policy;
    backend.revision = 4;
  }
  std::filesystem::path journal() const { return folder / "webhook-configuration.json"; }

  ManualExecutor executor;
  testing::TemporaryFolder folder;
  PolicyBackend backend;
};

TEST_F(NativeJournaledWebhookConfigurationTest, ShowsTheDefaultsWithoutAPolicy) {
  auto configuration = make();
  finish(executor, configuration->refresh());
  JSONValue expected = NativeJournaledWebhookConfiguration::defaults("unconfigured");
  JSONValue::Object& fields = *expected.mutableObject();
  fields["url"] = "";
  fields["hasBearerToken"] = false;
  fields["hasSigningSecret"] = false;
  fields["configurationPending"] = false;
  fields["connectionReady"] = false;
  EXPECT_EQ(configuration->publicSettings(), expected);
  // Without a policy the vault is not read.
  EXPECT_EQ(backend.vaultReads, 0);
}

// A first change: the credential goes to the vault, the policy to the
// backend under the current revision; the secrets show only as flags.
TEST_F(NativeJournaledWebhookConfigurationTest, SavesTheCredentialAndSendsThePolicy) {
  auto configuration = make();
  finish(executor, configuration->update(JSONValue::object({{"enabled", true},
                                                             {"url", "https://hooks.example/in"},
                                                             {"bearerToken", "tok-secret-value"},
                                                             {"signingSecret", "sig-secret-value"},
                                                             {"detailLevel", "compact"}})));
  ASSERT_EQ(backend.configures.size(), 1u);
  EXPECT_EQ(backend.configures[0].revision, 0);
  ASSERT_TRUE(backend.vault);
  EXPECT_EQ(backend.configures[0].policy.text("connectionId", ""), backend.vault->connectionId);
  EXPECT_EQ(backend.vault->bearerToken, "tok-secret-value");
  EXPECT_FALSE(std::filesystem::exists(journal()));
  const JSONValue settings = configuration->publicSettings();
  EXPECT_EQ(settings.text("url", ""), "https://hooks.example/in");
  EXPECT_TRUE(settings.flag("hasBearerToken", false));
  EXPECT_TRUE(settings.flag("hasSigningSecret", false));
  EXPECT_TRUE(settings.flag("connectionReady", false));
  EXPECT_FALSE(settings.flag("configurationPending", true));
  EXPECT_EQ(settings.text("detailLevel", ""), "compact");
  const std::string shown = writeJSON(settings) + writeJSON(backend.configures[0].policy);
  EXPECT_EQ(shown.find("secret-value"), std::string::npos);
}

// A patch that breaks a rule changes nothing: no vault write, no change
// sent, no journal, and the next change may run.
TEST_F(NativeJournaledWebhookConfigurationTest, RefusesABadPatch) {
  struct Case {
    const char* name;
    JSONValue patch;
    const char* code;
  } cases[] = {
      {"enabled without an address", JSONValue::object({{"enabled", true}}), "invalid_webhook_connection"},
      {"address not a string", JSONValue::object({{"url", 5}}), "invalid_webhook_connection"},
      {"address of another scheme", JSONValue::object({{"url", "ftp://hooks.example/"}}),
       "invalid_webhook_connection"},
      {"token with a line end", JSONValue::object({{"bearerToken", "a\nb"}}), "invalid_webhook_connection"},
      {"empty", JSONValue(JSONValue::Object{}), "invalid_webhook_policy"},
      {"not an object", JSONValue("enabled"), "invalid_webhook_policy"},
      {"the connection id", JSONValue::object({{"connectionId", "mine"}}), "invalid_webhook_policy"},
      {"preset not a string", JSONValue::object({{"preset", 3}}), "invalid_webhook_policy"},
      {"unknown detail level", JSONValue::object({{"detailLevel", "huge"}}), "invalid_webhook_policy"},
      {"openclaw channel without recipient",
       JSONValue::object({{"preset", "openclaw"}, {"openClawChannel", "telegram"}}), "invalid_webhook_policy"},
      {"a scope that does not exist", JSONValue::object({{"scopes", JSONValue::object({{"hourly", true}})}}),
       "invalid_domain_response"},
  };
  auto configuration = make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureCode(executor, configuration->update(c.patch)), c.code);
    EXPECT_FALSE(configuration->busy);
  }
  EXPECT_EQ(backend.vaultWrites, 0);
  EXPECT_TRUE(backend.configures.empty());
  EXPECT_FALSE(std::filesystem::exists(journal()));
}

// Changing where or how the request is authenticated makes a new
// connection, whose tasks alone may use the credential; the rest keeps it.
TEST_F(NativeJournaledWebhookConfigurationTest, ANewReceiverIsANewConnection) {
  struct Case {
    const char* name;
    JSONValue patch;
    bool keepsConnection;
  } cases[] = {
      {"detail level", JSONValue::object({{"detailLevel", "compact"}}), true},
      {"enabled", JSONValue::object({{"enabled", true}}), true},
      {"scopes", JSONValue::object({{"scopes", JSONValue::object({{"weeklyRecaps", false}})}}), true},
      {"same token again", JSONValue::object({{"bearerToken", "tok-1"}}), true},
      {"bearer token", JSONValue::object({{"bearerToken", "tok-2"}}), false},
      {"signing secret", JSONValue::object({{"signingSecret", "sec-2"}}), false},
      {"address", JSONValue::object({{"url", "https://other.example/in"}}), false},
      {"preset", JSONValue::object({{"preset", "hermes"}}), false},
      {"target", JSONValue::object({{"openClawTarget", "wake"}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connected();
    auto configuration = make();
    finish(executor, configuration->update(c.patch));
    const std::string id = backend.policy.text("connectionId", "");
    EXPECT_EQ(id == "conn-1", c.keepsConnection);
    EXPECT_EQ(backend.vault->connectionId, id);
    auto old = failureCode(executor, configuration->credential(BackendWebhookTask(task("conn-1"))));
    EXPECT_EQ(old, c.keepsConnection ? std::nullopt : std::optional<std::string>("webhook_not_authorized"));
  }
}

TEST_F(NativeJournaledWebhookConfigurationTest, MergesOneScopeAndKeepsTheOthers) {
  connected();
  auto configuration = make();
  finish(executor, configuration->update(JSONValue::object({{"scopes", JSONValue::object({{"dailyRecaps", false}})}})));
  EXPECT_EQ(*backend.policy.find("scopes"),
            JSONValue::object({{"activityCards", true}, {"dailyRecaps", false}, {"weeklyRecaps", true}}));
}

TEST_F(NativeJournaledWebhookConfigurationTest, HandsTheCredentialOnlyToItsConnectionsTasks) {
  connected();
  auto configuration = make();
  EXPECT_EQ(finish(executor, configuration->credential(BackendWebhookTask(task("conn-1")))), *backend.vault);
  EXPECT_EQ(failureCode(executor, configuration->credential(BackendWebhookTask(task("conn-2")))),
            "webhook_not_authorized");
  EXPECT_EQ(failureCode(executor, configuration->credential(BackendWebhookTask(task("conn-1", "gen_2")))),
            "webhook_not_authorized");
  backend.vault.reset();
  auto empty = NativeJournaledWebhookConfiguration(testing::webhookBinding(), folder.path() / "other",
                                                    backend.operations());
  EXPECT_EQ(failureCode(executor, empty.credential(BackendWebhookTask(task("conn-1")))), "webhook_not_authorized");
}

// A change the backend did not acknowledge stays journaled, blocks the next
// change, and is sent again under the same operation id and revision.
TEST_F(NativeJournaledWebhookConfigurationTest, ResendsAnUnacknowledgedChange) {
  connected();
  backend.refuseConfigure = "network_error";
  auto configuration = make();
  EXPECT_EQ(failureCode(executor, configuration->update(JSONValue::object({{"bearerToken", "tok-new-secret"}}))),
            "network_error");
  ASSERT_TRUE(std::filesystem::exists(journal()));
  EXPECT_EQ(std::filesystem::status(journal()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(testing::readFile(journal()).find("tok-new-secret"), std::string::npos);
  EXPECT_TRUE(configuration->publicSettings().flag("configurationPending", false));
  EXPECT_EQ(failureCode(executor, configuration->update(JSONValue::object({{"enabled", true}}))),
            "webhook_configuration_pending");

  // After a restart as well as in the same run.
  backend.refuseConfigure.reset();
  auto restarted = make();
  ASSERT_TRUE(restarted->pending());
  finish(executor, restarted->resume());
  ASSERT_EQ(backend.configures.size(), 2u);
  EXPECT_EQ(backend.configures[1].operationId, backend.configures[0].operationId);
  EXPECT_EQ(backend.configures[1].revision, 4);
  EXPECT_EQ(backend.configures[1].policy, backend.configures[0].policy);
  EXPECT_EQ(backend.revision, 5);
  EXPECT_FALSE(std::filesystem::exists(journal()));
  EXPECT_FALSE(restarted->publicSettings().flag("configurationPending", true));
}

// The backend applied the change but its answer was lost: the next read
// sees the journaled revision + 1 with the same policy and settles the
// journal without sending again.
TEST_F(NativeJournaledWebhookConfigurationTest, SettlesAChangeTheBackendAlreadyApplied) {
  connected();
  backend.loseAnswer = true;
  auto configuration = make();
  EXPECT_EQ(failureCode(executor, configuration->update(JSONValue::object({{"detailLevel", "compact"}}))),
            "network_error");
  ASSERT_TRUE(std::filesystem::exists(journal()));
  backend.loseAnswer = false;
  finish(executor, make()->resume());
  EXPECT_EQ(backend.configures.size(), 1u);
  EXPECT_EQ(backend.revision, 5);
  EXPECT_FALSE(std::filesystem::exists(journal()));
}

TEST_F(NativeJournaledWebhookConfigurationTest, KeepsTheJournalWhenTheReceiptDisagrees) {
  connected();
  backend.receiptSkew = 1;
  auto configuration = make();
  EXPECT_EQ(failureCode(executor, configuration->update(JSONValue::object({{"enabled", true}}))),
            "invalid_webhook_receipt");
  EXPECT_TRUE(std::filesystem::exists(journal()));
  EXPECT_TRUE(configuration->pending());
}

// A journal that fails to be written leaves the change in memory, and the
// credential saved; resuming sends it.
TEST_F(NativeJournaledWebhookConfigurationTest, AFailedJournalWriteKeepsTheChangeInMemory) {
  connected();
  testing::FaultyFileCalls disk;
  disk.failWhileNamed({"rename"}, EIO);
  auto configuration = make(disk);
  EXPECT_EQ(failureCode(executor, configuration->update(JSONValue::object({{"bearerToken", "tok-2"}}))),
            "webhook_journal_write_failed");
  EXPECT_EQ(backend.vault->bearerToken, "tok-2");
  EXPECT_TRUE(backend.configures.empty());
  EXPECT_TRUE(configuration->publicSettings().flag("configurationPending", false));
  disk.heal();
  finish(executor, configuration->resume());
  EXPECT_EQ(backend.configures.size(), 1u);
  EXPECT_FALSE(configuration->pending());
}

// One of the three operations at a time: a refresh meanwhile returns at
// once, a resume fails.
TEST_F(NativeJournaledWebhookConfigurationTest, RunsOneOperationAtATime) {
  connected();
  backend.readDelay = std::chrono::seconds(5);
  auto configuration = make();
  auto update = spawn(executor, configuration->update(JSONValue::object({{"enabled", true}})));
  executor.runUntilIdle();
  ASSERT_TRUE(configuration->busy);
  auto refresh = spawn(executor, configuration->refresh());
  executor.runUntilIdle();
  EXPECT_TRUE(refresh.isDone());
  EXPECT_EQ(failureCode(executor, configuration->resume()), "webhook_busy");
  executor.advance(std::chrono::seconds(5));
  executor.runUntilIdle();
  ASSERT_TRUE(update.isDone());
  update.get();
  EXPECT_FALSE(configuration->busy);
}

TEST_F(NativeJournaledWebhookConfigurationTest, RefusesAJournalItCannotTrust) {
  const std::string binding = writeJSON(testing::webhookBinding().json());
  const std::string policy = writeJSON(NativeJournaledWebhookConfiguration::defaults("conn-1"));
  auto record = [&](const std::string& bindingJSON, const std::string& operationId, const std::string& revision) {
    return "{\"binding\":" + bindingJSON + ",\"operationId\":\"" + operationId + "\",\"revision\":" + revision +
           ",\"policy\":" + policy + "}";
  };
  const std::string good = record(binding, "6F9619FF-8B86-D011-B42D-00C04FC964FF", "3");
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> place;
    std::optional<std::string> code;  // none: loads
  } cases[] = {
      {"a good record", [&](const auto& file) { testing::writeFile(file, good); }, std::nullopt},
      {"65,536 bytes", [&](const auto& file) { testing::writeFile(file, good + std::string(65'536 - good.size(), ' ')); },
       std::nullopt},
      {"65,537 bytes",
       [&](const auto& file) { testing::writeFile(file, good + std::string(65'537 - good.size(), ' ')); },
       "invalid_webhook_journal"},
      {"a folder", [](const auto& file) { std::filesystem::create_directory(file); }, "invalid_webhook_journal"},
      {"a link", [&](const auto& file) {
         testing::writeFile(file.string() + ".real", good);
         std::filesystem::create_symlink(file.string() + ".real", file);
       }, "invalid_webhook_journal"},
      {"negative revision",
       [&](const auto& file) { testing::writeFile(file, record(binding, "6F9619FF-8B86-D011-B42D-00C04FC964FF", "-1")); },
       "invalid_webhook_journal"},
      {"operation id not a UUID", [&](const auto& file) { testing::writeFile(file, record(binding, "op-1", "3")); },
       "invalid_webhook_journal"},
      {"another binding", [&](const auto& file) {
         testing::writeFile(file, record(writeJSON(testing::webhookBinding("gen_2").json()),
                                         "6F9619FF-8B86-D011-B42D-00C04FC964FF", "3"));
       }, "invalid_webhook_journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder place;
    c.place(place / "webhook-configuration.json");
    std::optional<std::string> code;
    try {
      NativeJournaledWebhookConfiguration loaded(testing::webhookBinding(), place.path(), backend.operations());
      EXPECT_TRUE(loaded.pending());
    } catch (const BackendFailure& failure) {
      code = failure.code();
    }
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
}  // namespace kw
