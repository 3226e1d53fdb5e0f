#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/session/NativeBackendSession.h"
#include "store/NativeModelConfiguration.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "tests/backend/transport/BackendClientFixture.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

const std::string key = "sk-live-5c1d9e7a3b";

JSONValue fields(bool withKey) {
  JSONValue value = JSONValue::object({{"provider", "openai"},
                                       {"model", "gpt-4.1"},
                                       {"baseURL", "https://api.openai.example/v1"},
                                       {"selectSource", true}});
  if (withKey) value.mutableObject()->emplace("apiKey", key);
  return value;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The service over a session of the fake's account, its journal in a
// temporary folder.
class ModelConfigurationTest : public BackendClientTest {
 protected:
  ModelConfigurationTest()
      : session(std::make_shared<NativeBackendSession>(client(), std::vector<std::string>{}, nullptr, nullptr)) {}

  std::unique_ptr<NativeModelConfiguration> service(std::optional<BackendBinding> of = std::nullopt) {
    auto s = session;
    return std::make_unique<NativeModelConfiguration>(
        of.value_or(binding()), directory(), [s](std::optional<std::string> id) { return s->modelConfiguration(id); },
        [s](JSONValue change, std::int64_t revision, std::string id) {
          return s->configureModel(std::move(change), revision, std::move(id));
        });
  }

  fs::path directory() const { return folder.path() / "capture" / "model"; }
  fs::path journal() const { return directory() / "model-configuration.json"; }
  void expect(Task<void> task, const Expected& expected = {}) { expectOutcome(executor, std::move(task), expected); }

  std::int64_t fakeRevision() {
    std::int64_t revision = 0;
    backend.withActivity([&](fake::FakeActivityPlane& plane) { revision = plane.modelRevision; });
    return revision;
  }
  JSONValue fakeView() {
    JSONValue view;
    const std::string generation = backend.account().generation;
    backend.withActivity([&](fake::FakeActivityPlane& plane) { view = plane.modelView(generation); });
    return view;
  }
  std::vector<fake::FakeRequest> modelRequests() const {
    std::vector<fake::FakeRequest> found;
    for (auto& request : backend.requests()) {
      if (request.route == "v1/model/configuration") found.push_back(request);
    }
    return found;
  }
  void writeJournal(const NativeModelConfiguration::Pending& pending) { write(journal(), writeJSON(pending.json())); }
  NativeModelConfiguration::Pending unknownChange(bool requiresKey) {
    return {binding(), makeUUID(), fakeRevision(), fields(false), requiresKey};
  }

  TemporaryFolder folder;
  std::shared_ptr<NativeBackendSession> session;
};

TEST_F(ModelConfigurationTest, AChangeIsJournaledWithoutItsKeyBeforeItIsSent) {
  // What the backend finds on disk when the change reaches it.
  std::string onDisk;
  mode_t fileMode = 0;
  mode_t folderMode = 0;
  backend.withActivity([&](fake::FakeActivityPlane& plane) {
    plane.onModelChange = [&](const JSONValue&) {
      onDisk = contents(journal());
      fileMode = modeOf(journal());
      folderMode = modeOf(directory());
    };
  });
  auto models = service();
  EXPECT_EQ(models->publicSettings(),
            JSONValue::object({{"modelConfigurationPending", false}, {"modelConfigurationEditable", false}}));
  expect(models->update(fields(true)));

  const JSONValue sent = parseJSON(modelRequests().back().body);
  EXPECT_EQ(sent.text("apiKey", ""), key);
  ASSERT_FALSE(onDisk.empty());
  EXPECT_EQ(onDisk.find("apiKey"), std::string::npos);
  EXPECT_EQ(onDisk.find(key), std::string::npos);
  const JSONValue entry = parseJSON(onDisk);
  EXPECT_EQ(*entry.find("requiresKey"), JSONValue(true));
  EXPECT_EQ(entry.text("operationId", ""), sent.text("operationId", ""));
  EXPECT_EQ(*entry.find("revision"), JSONValue(0));
  EXPECT_EQ(*entry.find("fields"), fields(false));
  EXPECT_EQ(*entry.find("binding"), binding().json());
  EXPECT_EQ(fileMode, 0600u);
  EXPECT_EQ(folderMode, 0700u);

  // Applied: revision + 1 settles the change.
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_FALSE(models->pending());
  const JSONValue settings = models->publicSettings();
  EXPECT_EQ(*settings.find("modelConfigurationPending"), JSONValue(false));
  EXPECT_EQ(*settings.find("modelConfigurationEditable"), JSONValue(true));
  EXPECT_EQ(settings.text("aiProvider", ""), "openai");
  EXPECT_EQ(settings.text("aiModel", ""), "gpt-4.1");
  EXPECT_EQ(settings.text("aiBaseURL", ""), "https://api.openai.example/v1");
  EXPECT_EQ(*settings.find("hasAiApiKey"), JSONValue(true));
  EXPECT_EQ(settings.text("credentialStorage", ""), "backend");
  EXPECT_TRUE(settings.find("modelRouting")->isObject());
  EXPECT_TRUE(settings.find("hasAiProviderKeys")->isObject());
}

TEST_F(ModelConfigurationTest, ALostAnswerIsSettledByTheNextServiceByItsOperationId) {
  auto first = service();
  // The read of the current view, then the change, whose answer is lost.
  backend.dropAnswerOfRequest(2);
  std::optional<BackendFailure> lost = failureOf<BackendFailure>(executor, first->update(fields(true)));
  ASSERT_TRUE(lost);
  EXPECT_TRUE(lost->outcomeUnknown()) << lost->code();
  ASSERT_TRUE(fs::exists(journal()));
  EXPECT_EQ(contents(journal()).find("apiKey"), std::string::npos);
  const NativeModelConfiguration::Pending entry = *first->pending();
  EXPECT_EQ(fakeRevision(), entry.revision + 1);  // it did reach the backend
  first.reset();

  auto second = service();
  ASSERT_EQ(second->pending(), entry);
  EXPECT_EQ(*second->publicSettings().find("modelConfigurationPending"), JSONValue(true));
  backend.clearRequests();
  expect(second->recover());
  const auto reads = modelRequests();
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].method, "GET");
  EXPECT_EQ(reads[0].queryMap().at("operationId"), entry.operationId);
  EXPECT_EQ(reads[1].queryMap().count("operationId"), 0u);
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_FALSE(second->pending());
  EXPECT_EQ(*second->view().find("revision"), JSONValue(entry.revision + 1));
}

TEST_F(ModelConfigurationTest, AnOperationTheBackendDoesNotKnowStaysPendingUntilResumed) {
  const NativeModelConfiguration::Pending entry = unknownChange(true);
  writeJournal(entry);
  auto models = service();
  expect(models->recover());
  EXPECT_EQ(*models->publicSettings().find("modelConfigurationPending"), JSONValue(true));
  EXPECT_EQ(*models->view().find("revision"), JSONValue(entry.revision));
  expect(models->update(fields(false)), Expected("model_configuration_pending"));
  EXPECT_TRUE(fs::exists(journal()));

  // The change carried a key: it is asked for again, and the journal stays.
  expect(models->resume(std::nullopt), Expected("model_configuration_key_required"));
  EXPECT_EQ(models->pending(), entry);
  backend.clearRequests();
  expect(models->resume(key));
  const JSONValue sent = parseJSON(modelRequests().back().body);
  EXPECT_EQ(sent.text("operationId", ""), entry.operationId);
  EXPECT_EQ(*sent.find("expectedRevision"), JSONValue(entry.revision));
  EXPECT_EQ(sent.text("apiKey", ""), key);
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_EQ(*models->publicSettings().find("modelConfigurationPending"), JSONValue(false));

  // Nothing pending: resuming only recovers.
  expect(models->resume(key));
}

TEST_F(ModelConfigurationTest, ARefusedChangeLeavesNoJournalAndAReadOnlyViewNoneAtAll) {
  auto models = service();
  backend.script("v1/model/configuration", fake::FakeAnswer::withJSON(fakeView()));
  backend.script("v1/model/configuration", fake::FakeAnswer::error(422, "model_provider_rejected"));
  expect(models->update(fields(true)), Expected("model_provider_rejected", 422));
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_FALSE(models->pending());

  JSONValue readOnly = fakeView();
  readOnly.mutableObject()->insert_or_assign("editable", false);
  backend.script("v1/model/configuration", fake::FakeAnswer::withJSON(readOnly));
  backend.clearRequests();
  expect(models->update(fields(false)), Expected("model_configuration_readonly"));
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_EQ(modelRequests().size(), 1u);
}

TEST_F(ModelConfigurationTest, OnlyOneChangeRunsAtATime) {
  auto models = service();
  // The first change holds the flag from its first step, while it waits
  // for the backend; the others refuse at their own first step.
  auto running = spawn(executor, models->update(fields(false)));
  ASSERT_TRUE(executor.runUntil([&] { return models->busy(); }));
  expect(models->update(fields(false)), Expected("model_configuration_busy"));
  expect(models->resume(std::nullopt), Expected("model_configuration_busy"));
  ASSERT_TRUE(executor.runUntil([&] { return running.isDone(); }));
  running.get();
  EXPECT_FALSE(models->busy());

  // The store holds it around its own recovery.
  models->setBusy(true);
  expect(models->update(fields(false)), Expected("model_configuration_busy"));
  models->setBusy(false);
  expect(models->update(fields(false)));
}

TEST_F(ModelConfigurationTest, OnlyAJournalOfThisBindingWithinItsLimitLoads) {
  const NativeModelConfiguration::Pending entry = unknownChange(false);
  const std::string bytes = writeJSON(entry.json());
  // Padded with white space after the object to an exact size.
  auto sized = [&](std::size_t size) { return bytes + std::string(size - bytes.size(), ' '); };
  auto with = [&](auto change) {
    NativeModelConfiguration::Pending changed = entry;
    change(changed);
    return writeJSON(changed.json());
  };
  BackendBinding other = binding();
  other.generation += "_next";
  struct Case {
    std::string name;
    std::string journal;
    std::string expected;  // "" loads, else the code
  };
  const std::vector<Case> cases = {
      {"65,536 bytes", sized(65536), ""},
      {"65,537 bytes", sized(65537), "invalid_model_journal"},
      {"another binding", with([&](auto& p) { p.binding = other; }), "invalid_model_journal"},
      {"fields holding a key", with([](auto& p) { p.fields = fields(true); }), "invalid_model_journal"},
      {"an operation id that is no UUID", with([](auto& p) { p.operationId = "op_1"; }), "invalid_model_journal"},
      {"a negative revision", with([](auto& p) { p.revision = -1; }), "invalid_model_journal"},
      {"fields the change rules refuse", with([](auto& p) { p.fields.mutableObject()->erase("model"); }),
       "invalid_domain_response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(journal(), c.journal);
    std::string seen;
    try {
      auto models = service();
      EXPECT_EQ(models->pending(), entry);
    } catch (const BackendFailure& failure) {
      seen = failure.code();
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_TRUE(fs::exists(journal()));  // never removed by a failed load
  }

  // A link in the journal's place, even to a valid journal, is refused.
  write(folder.path() / "elsewhere.json", bytes);
  fs::remove(journal());
  fs::create_symlink(folder.path() / "elsewhere.json", journal());
  try {
    service();
    ADD_FAILURE() << "a link loaded";
  } catch (const BackendFailure& failure) {
    EXPECT_EQ(failure.code(), "invalid_model_journal");
  }
}

}  // namespace
}  // namespace kw::testing
