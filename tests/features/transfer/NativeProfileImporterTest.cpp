#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "features/transfer/NativeJournaledProfileImporter.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "features/transfer/PendingProfileImport.h"
#include "platform/fake/FakeItemStore.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/VirtualTime.h"
#include "tests/features/transfer/LegacyProfileFixture.h"
#include "tests/features/transfer/TransferFixtures.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using Importer = NativeJournaledProfileImporter;

// A profile bound to the fake backend through a stored credential, a legacy
// profile folder to import, and the importer working in the profile's
// "native-client" folder.
class ProfileImportTest : public FakeBackendTest {
 public:
  using FakeBackendTest::backend;
  using FakeBackendTest::configuration;
  using FakeBackendTest::executor;

  ProfileImportTest() : store(std::make_shared<platform::FakeItemStore>()) {
    vault = KeychainBackendStore::make("Kelwick", "profile01", store, [](std::function<void()> job) { job(); });
    connection = std::make_unique<NativeBackendConnection>(folder / "native-client", vault, nullptr);
    run(vault->saveConnectionCredential(credential()));
    legacy.config(R"({"uiLanguage":"en-US"})");
  }

  std::filesystem::path directory() const { return folder / "native-client"; }

  fake::FakeAccount account() const { return backend.account(); }
  BackendConnectionCredential credential() const {
    fake::FakeAccount a = account();
    return BackendConnectionCredential{backend.endpoint(), a.serverId, a.accountId, a.deviceId, a.tokens.front()};
  }

  template <class T>
  T run(Task<T> task) {
    return runWithTime(executor, std::move(task));
  }
  // "ok", or the code of the backend failure or native error it threw.
  template <class T>
  std::string outcome(Task<T> task) {
    try {
      run(std::move(task));
      return "ok";
    } catch (const BackendFailure& e) {
      return e.code();
    } catch (const NativeError& e) {
      return e.code().value_or(e.message());
    } catch (const NativeLegacyFailure& e) {
      return e.code();
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
  }

  std::unique_ptr<NativeJournaledProfileImporter> importer(std::optional<std::filesystem::path> in = std::nullopt) {
    auto made = std::make_unique<NativeJournaledProfileImporter>(
        in.value_or(directory()), std::make_shared<NativeBackendConnection>(*connection), configuration, nullptr);
    made->onProgress = [this](const NativeProfileSourceProgress& progress) { phases.push_back(progress.phase); };
    return made;
  }

  // A journal of the selected phase for the legacy folder.
  PendingProfileImport selected(bool replaceProfile = true) const {
    const BackendConnectionCredential c = credential();
    PendingProfileImport journal;
    journal.endpoint = c.endpoint;
    journal.serverID = c.serverID;
    journal.accountID = c.accountID;
    journal.deviceID = c.deviceID;
    journal.migrationId = "6f1c2b7e-0d4a-4e8b-9c3d-2a1b0c9d8e7f";
    journal.source = PendingProfileImport::Source{legacy.path().string(), NativeSourceBookmark::make(legacy.path())};
    journal.replaceProfile = replaceProfile;
    journal.zipImport = true;
    return journal;
  }

  // The same journal with its package built and fingerprinted, as a crash
  // right after the fingerprint was saved leaves it.
  PendingProfileImport packaged(bool prepareAttempted = false) const {
    PendingProfileImport journal = selected();
    const std::filesystem::path work = ProfileImportJournal::workFolder(directory(), journal);
    std::filesystem::create_directories(work);
    NativeLegacyProfilePackage::build(legacy.path(), work / "package.zip", {});
    journal.packageFingerprint = NativeJournaledProfileImporter::fingerprint(work / "package.zip");
    journal.prepareAttempted = prepareAttempted;
    return journal;
  }

  void write(const PendingProfileImport& journal) const { ProfileImportJournal::save(directory(), journal); }
  bool journalExists() const { return std::filesystem::exists(directory() / ProfileImportJournal::fileName); }

  // The requests of the import routes and of the session check, as
  // "METHOD route" with the import id shortened to "ID".
  std::vector<std::string> importRoutes(const std::string& id = "") const {
    std::vector<std::string> seen;
    for (const auto& request : backend.requests()) {
      std::string route = request.route;
      if (!id.empty()) {
        if (const auto at = route.find(id); at != std::string::npos) route.replace(at, id.size(), "ID");
      }
      if (route.rfind("v1/profile/import", 0) == 0) seen.push_back(request.method + " " + route);
    }
    return seen;
  }

  // Runs a task, moving virtual time straight to each timer it waits for;
  // `elapsed` is the virtual time it took.
  template <class T>
  T runTimed(Task<T> task, Clock::Duration* elapsed = nullptr) {
    const Clock::TimePoint start = executor.now();
    auto handle = spawn(executor, std::move(task));
    for (;;) {
      if (!executor.runUntil([&] { return handle.isDone() || executor.pendingTimers() > 0; })) {
        throw std::runtime_error("the task did not finish");
      }
      if (handle.isDone()) break;
      executor.advance(*executor.nextDeadline() - executor.now());
    }
    if (elapsed) *elapsed = executor.now() - start;
    return handle.get();
  }

  TempFolder folder;
  std::shared_ptr<platform::FakeItemStore> store;
  std::shared_ptr<KeychainBackendStore> vault;
  std::unique_ptr<NativeBackendConnection> connection;
  LegacyProfile legacy;
  std::vector<std::string> phases;
};

// A fresh scene of its own for one row of a table of cases.
struct ProfileImportScene final : ProfileImportTest {
  void TestBody() override {}
};


TEST_F(ProfileImportTest, BeginCarriesAnImportThroughToTheConfirmedSession) {
  auto subject = importer();
  const auto session = run(subject->begin(legacy.path(), true));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->binding().generation, account().generation);
  EXPECT_FALSE(subject->journal());
  EXPECT_FALSE(journalExists());
  EXPECT_TRUE(fs::is_empty(directory() / "profile-import"));
  EXPECT_FALSE(subject->sourceScope());
  EXPECT_EQ(phases, (std::vector<std::string>{"convert", "ready"}));
  EXPECT_EQ(subject->skippedCount(), 0);
  EXPECT_EQ(importRoutes(), (std::vector<std::string>{"POST v1/profile/import"}));
  bool replaced = false;
  backend.withImports([&](fake::FakeProfileImport& imports) {
    ASSERT_EQ(imports.imports.size(), 1u);
    replaced = imports.imports.begin()->second.replaceProfile;
  });
  EXPECT_TRUE(replaced);
}

TEST_F(ProfileImportTest, AnAccountWithoutAProfileIsImportedWhenItOffersTheImport) {
  fake::FakeAccount inactive = account();
  inactive.active = false;
  inactive.inactiveCapabilities = {"devices", "profile.import"};
  backend.setAccount(inactive);
  auto subject = importer();
  const auto session = run(subject->begin(legacy.path(), false));
  ASSERT_TRUE(session);
  bool replaced = true;
  backend.withImports([&](fake::FakeProfileImport& imports) { replaced = imports.imports.begin()->second.replaceProfile; });
  EXPECT_FALSE(replaced);
}

TEST_F(ProfileImportTest, BeginRefusals) {
  struct Case {
    const char* what;
    std::function<void(ProfileImportTest&)> scene;
    bool replaceProfile;
    const char* expected;
    bool contactsBackend;
  };
  const Case cases[] = {
      {"a journal is held", [](ProfileImportTest& t) { t.write(t.selected()); }, true, "profile_import_pending",
       false},
      {"an active profile not to be replaced", [](ProfileImportTest&) {}, false, "profile_target_not_empty", true},
      {"an empty account that does not offer the import",
       [](ProfileImportTest& t) {
         fake::FakeAccount inactive = t.account();
         inactive.active = false;
         t.backend.setAccount(inactive);
       },
       true, "profile_import_not_supported", true},
      {"no stored credential", [](ProfileImportTest& t) { t.run(t.vault->removeConnectionCredential(t.credential())); },
       true, "session_missing", false},
  };
  for (const Case& c : cases) {
    ProfileImportScene t;
    c.scene(t);
    const bool heldBefore = t.journalExists();
    const std::string journalBefore = heldBefore ? readFile(t.directory() / ProfileImportJournal::fileName) : "";
    t.backend.clearRequests();
    auto subject = t.importer();
    EXPECT_EQ(t.outcome(subject->begin(t.legacy.path(), c.replaceProfile)), c.expected) << c.what;
    EXPECT_EQ(!t.backend.requests().empty(), c.contactsBackend) << c.what;
    EXPECT_EQ(t.journalExists(), heldBefore) << c.what;
    if (heldBefore) {
      EXPECT_EQ(readFile(t.directory() / ProfileImportJournal::fileName), journalBefore) << c.what;
    }
    EXPECT_FALSE(fs::exists(t.directory() / "profile-import")) << c.what;
  }
}

// A first save that fails leaves no journal behind, in memory or on disk:
// the next begin is not refused, and nothing is left to abort.
TEST_F(ProfileImportTest, AFailedFirstSaveWithdrawsTheJournal) {
  auto subject = importer(folder / "importer");
  writeFile(folder / "importer", "a file where the folder belongs");
  EXPECT_NE(outcome(subject->begin(legacy.path(), true)), "ok");
  EXPECT_FALSE(subject->journal());
  fs::remove(folder / "importer");
  EXPECT_EQ(outcome(subject->begin(legacy.path(), true)), "ok");
}

// What resume does for each journal phase, and the requests it makes.
TEST_F(ProfileImportTest, ResumeByPhase) {
  struct Case {
    const char* what;
    std::function<void(ProfileImportTest&, std::string& id)> scene;
    const char* expected;
    std::vector<std::string> routes;
    bool journalAfter;
  };
  const auto withReceipt = [](const char* state) {
    return [state](ProfileImportTest& t, std::string& id) {
      const PendingProfileImport journal = t.packaged(true);
      id = *journal.packageFingerprint;
      t.write(journal);
      t.backend.withImports([&](fake::FakeProfileImport& imports) {
        imports.imports[id] = fake::FakeProfileImport::Import{state, state == std::string("succeeded") ? 1 : 0};
      });
    };
  };
  const Case cases[] = {
      {"no journal", [](ProfileImportTest&, std::string&) {}, "profile_import_binding_mismatch", {}, false},
      {"retired",
       [](ProfileImportTest& t, std::string&) {
         PendingProfileImport journal = t.selected();
         journal.zipImport.reset();
         t.write(journal);
       },
       "profile_import_retired", {}, false},
      {"another device's journal",
       [](ProfileImportTest& t, std::string&) {
         PendingProfileImport journal = t.selected();
         journal.deviceID = "dev_other";
         t.write(journal);
       },
       "profile_import_binding_mismatch", {}, true},
      {"neither fingerprint nor source",
       [](ProfileImportTest& t, std::string&) {
         PendingProfileImport journal = t.selected();
         journal.source.reset();
         t.write(journal);
       },
       "profile_source_unavailable", {}, true},
      {"selected", [](ProfileImportTest& t, std::string&) { t.write(t.selected()); }, "ok",
       {"POST v1/profile/import"}, false},
      {"packaged",
       [](ProfileImportTest& t, std::string& id) {
         const PendingProfileImport journal = t.packaged(false);
         id = *journal.packageFingerprint;
         t.write(journal);
       },
       "ok", {"POST v1/profile/import"}, false},
      {"upload attempted, unknown to the backend",
       [](ProfileImportTest& t, std::string& id) {
         const PendingProfileImport journal = t.packaged(true);
         id = *journal.packageFingerprint;
         t.write(journal);
       },
       "ok", {"GET v1/profile/import/ID", "POST v1/profile/import"}, false},
      {"upload attempted, succeeded", withReceipt("succeeded"), "ok", {"GET v1/profile/import/ID"}, false},
      {"upload attempted, still uploaded", withReceipt("uploaded"), "profile_import_incomplete",
       {"GET v1/profile/import/ID", "POST v1/profile/import/ID/retry"}, true},
      {"upload attempted, failed and retried", withReceipt("failed"), "profile_import_incomplete",
       {"GET v1/profile/import/ID", "POST v1/profile/import/ID/retry"}, true},
      {"upload attempted, cancelled", withReceipt("cancelled"), "profile_import_incomplete",
       {"GET v1/profile/import/ID"}, true},
  };
  for (const Case& c : cases) {
    ProfileImportScene t;
    std::string id;
    c.scene(t, id);
    auto subject = t.importer();
    t.backend.clearRequests();
    EXPECT_EQ(t.outcome(subject->resume()), c.expected) << c.what;
    EXPECT_EQ(t.importRoutes(id), c.routes) << c.what;
    EXPECT_EQ(t.journalExists(), c.journalAfter) << c.what;
    EXPECT_EQ(subject->journal().has_value(), c.journalAfter) << c.what;
    if (!c.journalAfter && fs::exists(t.directory() / "profile-import")) {
      EXPECT_TRUE(fs::is_empty(t.directory() / "profile-import")) << c.what;
    }
  }
}

TEST_F(ProfileImportTest, AFailedImportRetriedToSuccessIsConfirmed) {
  const PendingProfileImport journal = packaged(true);
  const std::string id = *journal.packageFingerprint;
  write(journal);
  backend.withImports([&](fake::FakeProfileImport& imports) { imports.imports[id] = {"failed", 0}; });
  JSONValue succeeded = JSONValue::object({{"importId", id},
                                           {"state", "succeeded"},
                                           {"recordCount", 3},
                                           {"generation", account().generation},
                                           {"counts", JSONValue::object({
                                                          {"history", JSONValue::object({{"read", 2},
                                                                                         {"imported", 1},
                                                                                         {"skipped", 1},
                                                                                         {"reasons", JSONValue::object({})}})},
                                                          {"tasks", JSONValue::object({{"read", 4},
                                                                                       {"imported", 1},
                                                                                       {"skipped", 3},
                                                                                       {"reasons", JSONValue::object({})}})},
                                                      })}});
  backend.script("v1/profile/import/" + id + "/retry", fake::FakeAnswer::withJSON(succeeded));
  auto subject = importer();
  ASSERT_TRUE(run(subject->resume()));
  EXPECT_EQ(subject->skippedCount(), 4);
  EXPECT_FALSE(journalExists());
}

TEST_F(ProfileImportTest, ProfileNotEmptyClearsTheJournalOnlyWhenTheOutcomeIsKnown) {
  {
    write(packaged(false));
    backend.script("v1/profile/import", fake::FakeAnswer::error(409, "profile_not_empty"));
    auto subject = importer();
    EXPECT_EQ(outcome(subject->resume()), "profile_not_empty");
    EXPECT_FALSE(journalExists());
    EXPECT_FALSE(fs::exists(ProfileImportJournal::workFolder(directory(), selected())));
  }
  {
    write(packaged(false));
    // Sent, and the answer lost on the way back: the backend may have it.
    backend.dropAnswerOfRequest(1);
    auto subject = importer();
    EXPECT_NE(outcome(subject->resume()), "ok");
    ASSERT_TRUE(journalExists());
    EXPECT_TRUE(subject->journal()->prepareAttempted);
    EXPECT_TRUE(fs::exists(ProfileImportJournal::workFolder(directory(), selected()) / "package.zip"));
  }
}

// A package left by a build that a crash stopped before its fingerprint was
// saved is not relied upon: the next attempt builds it again.
TEST_F(ProfileImportTest, APackageWithoutFingerprintIsBuiltAgain) {
  const PendingProfileImport journal = selected();
  write(journal);
  const fs::path work = ProfileImportJournal::workFolder(directory(), journal);
  writeFile(work / "package.zip", "half a package");
  writeFile(work / "legacy-0B6AD2A4-5A3E-4D0B-9A4E-3F0C1E2D4B5A/copy.sqlite3", "scratch");
  auto subject = importer();
  EXPECT_EQ(outcome(subject->resume()), "ok");
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(ProfileImportTest, AMovedSourceIsNoLongerTheSelection) {
  write(selected());
  fs::rename(legacy.path(), legacy.scratch() / "moved");
  fs::create_directories(legacy.path());
  auto subject = importer();
  EXPECT_EQ(outcome(subject->resume()), "profile_source_selection_changed");
  EXPECT_TRUE(journalExists());
  EXPECT_TRUE(importRoutes().empty());
}

TEST_F(ProfileImportTest, APackageInsideTheSourceIsRefusedBeforeTheSourceIsRead) {
  // The importer's folder lies inside the legacy folder.
  auto inside = std::make_unique<Importer>(legacy.path() / "native-client",
                                           std::make_shared<NativeBackendConnection>(*connection), configuration,
                                           nullptr);
  EXPECT_EQ(outcome(inside->begin(legacy.path(), true)), "legacy_output_inside_source");
  EXPECT_TRUE(inside->journal());
  EXPECT_FALSE(inside->sourceScope());
}

TEST_F(ProfileImportTest, StopDuringTheBuildCancelsItAndKeepsTheSelection) {
  write(selected());
  auto subject = importer();
  auto handle = spawn(executor, subject->resume());
  ASSERT_TRUE(executor.runUntil([&] { return subject->packageTaskRunning() || handle.isDone(); }));
  subject->stop();
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  EXPECT_THROW(handle.get(), CancellationError);
  EXPECT_FALSE(subject->journal()->packageFingerprint);
  EXPECT_FALSE(subject->sourceScope());
  EXPECT_FALSE(subject->packageTaskRunning());
  EXPECT_TRUE(importRoutes().empty());
  // A stopped importer goes no further.
  EXPECT_THROW(run(subject->resume()), CancellationError);
}

TEST(ProfileImportFingerprint, OfAnEmptyFileIsTheDigestOfNoBytes) {
  TempFolder folder;
  writeFile(folder / "empty.zip", "");
  EXPECT_EQ(Importer::fingerprint(folder / "empty.zip"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  writeFile(folder / "abc.zip", "abc");
  EXPECT_EQ(Importer::fingerprint(folder / "abc.zip"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace kw::testing

namespace kw::testing {
namespace {

// The confirmation's two checks against a scripted session route: the
// session check and the restore both ask "v1/session" (the profile has no
// binding file yet), so the script answers them in turn.
TEST_F(ProfileImportTest, ConfirmationRetriesOnlyWhatIsRetryable) {
  const auto failing = [] { return fake::FakeAnswer::error(503, "unavailable"); };
  struct Case {
    const char* what;
    std::function<std::vector<fake::FakeAnswer>(ProfileImportTest&)> script;
    const char* expected;
    std::size_t sessionRequests;
    std::chrono::milliseconds elapsed;
  };
  const Case cases[] = {
      {"two failed session checks", [&](ProfileImportTest&) { return std::vector{failing(), failing()}; }, "ok", 4,
       std::chrono::milliseconds(500)},
      {"three failed session checks",
       [&](ProfileImportTest&) { return std::vector{failing(), failing(), failing()}; },
       "profile_import_confirmation_pending", 3, std::chrono::milliseconds(500)},
      {"a session check answered 404",
       [](ProfileImportTest&) { return std::vector{fake::FakeAnswer::error(404, "session_not_found")}; },
       "session_not_found", 1, std::chrono::milliseconds(0)},
      {"a session of another generation",
       [](ProfileImportTest& t) {
         fake::FakeAccount other = t.account();
         other.generation = "gen_other";
         return std::vector{fake::FakeAnswer::withJSON(other.sessionAnswer())};
       },
       "profile_import_confirmation_mismatch", 1, std::chrono::milliseconds(0)},
      {"a failed restore is restored again, without a new session check",
       [&](ProfileImportTest& t) {
         return std::vector{fake::FakeAnswer::withJSON(t.account().sessionAnswer()), failing()};
       },
       "ok", 3, std::chrono::milliseconds(250)},
  };
  for (const Case& c : cases) {
    ProfileImportScene t;
    const PendingProfileImport journal = t.packaged(true);
    t.write(journal);
    t.backend.withImports(
        [&](fake::FakeProfileImport& imports) { imports.imports[*journal.packageFingerprint] = {"succeeded", 1}; });
    for (fake::FakeAnswer& answer : c.script(t)) t.backend.script("v1/session", std::move(answer));
    auto subject = t.importer();
    Clock::Duration elapsed{};
    std::string result = "ok";
    try {
      t.runTimed(subject->resume(), &elapsed);
    } catch (const BackendFailure& failure) {
      result = failure.code();
    }
    EXPECT_EQ(result, c.expected) << c.what;
    std::size_t sessions = 0;
    for (const auto& request : t.backend.requests()) sessions += request.route == "v1/session" ? 1 : 0;
    EXPECT_EQ(sessions, c.sessionRequests) << c.what;
    EXPECT_EQ(elapsed, c.elapsed) << c.what;
    EXPECT_EQ(t.journalExists(), result != "ok") << c.what;
  }
}

TEST_F(ProfileImportTest, AbortByPhase) {
  struct Case {
    const char* what;
    std::function<void(ProfileImportTest&, const std::string& id)> scene;
    bool uploaded;
    std::vector<std::string> routes;
    const char* expected;
  };
  const auto receipt = [](const std::string& id, const char* state) {
    return fake::FakeAnswer::withJSON(JSONValue::object(
        {{"importId", id}, {"state", state}, {"recordCount", nullptr}, {"generation", nullptr}}));
  };
  const Case cases[] = {
      {"never uploaded", [](ProfileImportTest&, const std::string&) {}, false, {}, "ok"},
      {"unknown to the backend", [](ProfileImportTest&, const std::string&) {}, true, {"GET v1/profile/import/ID"},
       "ok"},
      {"uploaded, then cancelled",
       [](ProfileImportTest& t, const std::string& id) {
         t.backend.withImports([&](fake::FakeProfileImport& imports) { imports.imports[id] = {"uploaded", 0}; });
       },
       true, {"GET v1/profile/import/ID", "DELETE v1/profile/import/ID"}, "ok"},
      {"a cancel answered 404",
       [&](ProfileImportTest& t, const std::string& id) {
         t.backend.script("v1/profile/import/" + id, receipt(id, "uploaded"));
         t.backend.script("v1/profile/import/" + id, fake::FakeAnswer::error(404, "import_not_found"));
       },
       true, {"GET v1/profile/import/ID", "DELETE v1/profile/import/ID"}, "ok"},
      {"a receipt read that fails",
       [](ProfileImportTest& t, const std::string& id) {
         t.backend.script("v1/profile/import/" + id, fake::FakeAnswer::error(503, "unavailable"));
       },
       true, {"GET v1/profile/import/ID"}, "unavailable"},
      {"an import that succeeded cannot be cancelled",
       [](ProfileImportTest& t, const std::string& id) {
         t.backend.withImports([&](fake::FakeProfileImport& imports) { imports.imports[id] = {"succeeded", 1}; });
       },
       true, {"GET v1/profile/import/ID", "DELETE v1/profile/import/ID"}, "profile_abort_unknown"},
  };
  for (const Case& c : cases) {
    ProfileImportScene t;
    const PendingProfileImport journal = t.packaged(c.uploaded);
    const std::string id = *journal.packageFingerprint;
    t.write(journal);
    c.scene(t, id);
    auto subject = t.importer();
    EXPECT_EQ(t.outcome(subject->abort()), c.expected) << c.what;
    EXPECT_EQ(t.importRoutes(id), c.routes) << c.what;
    const bool cleared = std::string(c.expected) == "ok";
    EXPECT_EQ(t.journalExists(), !cleared) << c.what;
    EXPECT_EQ(fs::exists(ProfileImportJournal::workFolder(t.directory(), journal)), !cleared) << c.what;
  }
}

// The store abandons an import whose caller went away while the package was
// being built: the build goes on until it sees the cancellation, and abort
// waits for it before it removes anything.
TEST_F(ProfileImportTest, AbortDuringTheBuildWaitsForItsEnd) {
  write(selected());
  auto subject = importer();
  auto resumed = spawn(executor, subject->resume());
  ASSERT_TRUE(executor.runUntil([&] { return subject->packageTaskRunning() || resumed.isDone(); }));
  ASSERT_TRUE(subject->packageTaskRunning());
  resumed.cancel();
  ASSERT_TRUE(executor.runUntil([&] { return resumed.isDone(); }));
  EXPECT_THROW(resumed.get(), CancellationError);
  auto aborted = spawn(executor, subject->abort());
  ASSERT_TRUE(executor.runUntil([&] { return aborted.isDone(); }));
  EXPECT_NO_THROW(aborted.get());
  EXPECT_FALSE(subject->packageTaskRunning());
  EXPECT_FALSE(subject->journal());
  EXPECT_FALSE(journalExists());
  EXPECT_TRUE(fs::is_empty(directory() / "profile-import"));
  EXPECT_TRUE(importRoutes().empty());
}

}  // namespace
}  // namespace kw::testing
