#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

// A store whose legacy importer is the fake of the helpers, with a
// connection manager in place.
class ProfileImport : public StoreTest {
 protected:
  ProfileImport() : language(NativeLocalization::language()) {
    NativeLocalization::setLanguage("en-US");
    store = makeImportingStore();
  }
  ~ProfileImport() override { NativeLocalization::setLanguage(language); }

  std::unique_ptr<NativeStore> makeImportingStore() {
    deviceCalls = [](std::string, NativeStore::Params) -> Task<JSONValue> {
      co_return JSONValue::object({{"screenRecording", "granted"}});
    };
    auto made = makeStore();
    // The profile's own connection, over its vault in memory.
    auto records = KeychainBackendStore::make("Kelwick", "profile01", std::make_shared<platform::FakeItemStore>(),
                                              [](std::function<void()> job) { job(); });
    made->backendConnection =
        std::make_shared<NativeBackendConnection>(profile.path() / "native-client", records, nullptr);
    return made;
  }

  std::string language;
  std::unique_ptr<NativeStore> store;
};

TEST_F(ProfileImport, OnlyProbingEditionsFindTheOldFolder) {
  const std::filesystem::path home = profile.path() / "home";
  const std::filesystem::path folder = home / "Library/Application Support/pet-brannock";
  EXPECT_EQ(NativeStore::detectLegacyProfile(home, "local"), std::nullopt);
  std::filesystem::create_directories(folder.parent_path());
  writeFile(folder, "not a folder");
  EXPECT_EQ(NativeStore::detectLegacyProfile(home, "local"), std::nullopt);
  std::filesystem::remove(folder);
  std::filesystem::create_directories(folder);
  EXPECT_EQ(NativeStore::detectLegacyProfile(home, "local"), folder);
  EXPECT_EQ(NativeStore::detectLegacyProfile(home, "steam"), folder);
  EXPECT_EQ(NativeStore::detectLegacyProfile(home, "mas"), std::nullopt) << "the user must choose it";
  EXPECT_EQ(NativeStore::detectLegacyProfile(home, "no-such-edition"), std::nullopt);
  EXPECT_FALSE(store->hasLegacyProfile()) << "its environment names no home folder";

  NativeStoreEnvironment withHome = environment();
  withHome.environment = std::map<std::string, std::string>{{"HOME", home.string()}};
  NativeAppInputs inputs;
  inputs.connection.profileRoot = profile.path();
  EXPECT_TRUE(NativeStore(inputs, nullptr, nullptr, HttpConfiguration{}, withHome).hasLegacyProfile());
}

TEST_F(ProfileImport, ChoosingNeedsTheLegacyKeys) {
  EXPECT_EQ(runToEnd(executor, store->chooseLegacyProfile()), std::nullopt);
  EXPECT_EQ(store->error().get(), "profile_source_unavailable");
  EXPECT_EQ(failures(), std::vector<std::string>{"profile_source_unavailable/choose_legacy_profile"});
}

// The panel opens at the old folder where the edition finds it, and, for
// an edition whose user must pick it, inside the account's home folder
// whether it exists or not; the user's answer is handed back as given.
TEST_F(ProfileImport, ThePanelOpensWhereTheOldFolderIs) {
  const std::filesystem::path home = profile.path() / "home";
  const std::filesystem::path legacy = "Library/Application Support/pet-brannock";
  const std::optional<std::filesystem::path> account = NativeStore::accountHome();
  ASSERT_TRUE(account);
  struct Case {
    const char* distribution;
    bool folderExists;
    std::optional<std::filesystem::path> startFolder;
    std::optional<std::filesystem::path> answer;
  } cases[] = {
      {"local", true, home / legacy, "/picked"},
      {"steam", false, std::nullopt, "/picked"},
      {"mas", false, *account / legacy, "/picked"},
      {"no-such-edition", true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distribution);
    std::filesystem::remove_all(home);
    if (c.folderExists) std::filesystem::create_directories(home / legacy);
    std::vector<NativeChooserRequest> asked;
    platform.chooseFolder = [&](NativeChooserRequest request) -> Task<std::optional<std::filesystem::path>> {
      asked.push_back(request);
      co_return c.answer;
    };
    distribution = c.distribution;
    NativeStoreEnvironment withHome = environment();
    withHome.environment = std::map<std::string, std::string>{{"HOME", home.string()}};
    NativeAppInputs inputs;
    inputs.connection.profileRoot = profile.path();
    // Only their presence matters to the store.
    static const int keys = 0;
    inputs.helpers.legacyProfileKeys = std::shared_ptr<const NativeLegacyProfileKeys>(
        std::shared_ptr<const NativeLegacyProfileKeys>(), reinterpret_cast<const NativeLegacyProfileKeys*>(&keys));
    NativeStore chooser(inputs, nullptr, nullptr, HttpConfiguration{}, withHome);

    EXPECT_EQ(runToEnd(executor, chooser.chooseLegacyProfile()), c.answer);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].prompt,
              "Choose your 1.3.5 data folder. It will only be read, never changed. Screenshots and their index are "
              "not imported.");
    EXPECT_EQ(asked[0].startFolder, c.startFolder);
    EXPECT_EQ(*chooser.error(), std::nullopt);
  }
}

// A successful import publishes its progress, connects the imported
// session and tells of skipped records.
TEST_F(ProfileImport, SuccessReportsProgressAndConnectsTheNewSession) {
  const auto imported = journaledSession({"memory.v2"});
  helpers.importer->session = imported;
  helpers.importer->skipped = 3;
  helpers.importer->progress = {{"inspect", std::nullopt, 7}, {"convert", 2, 7}, {"unknown-phase", 3, 7}};
  store->inactiveProfile.set(BackendProfileStatus{});
  int preparing = 0;
  store->onStartupPreparing = [&] { preparing += 1; };
  std::vector<std::string> statuses;
  auto watch = store->status.subscribe([&](const std::string& text) { statuses.push_back(text); });

  run(store->importLegacyProfile("/old/pet-brannock", true));

  // The connection it ended with opened the kept screenshots.
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"importer.begin pet-brannock replace", "artifacts.prune"}));
  EXPECT_EQ(preparing, 1);
  EXPECT_EQ(store->startupProgress.get(), parseJSON(R"({"phase":"unknown-phase","completedFiles":3,"totalFiles":7})"));
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "正在转换历史记录…"), statuses.end());
  // The import opened the first-run connection flow; the start that ended
  // connected closed it again.
  EXPECT_FALSE(store->firstRunConnectionFlow.get());
  EXPECT_EQ(store->backendSession, imported);
  EXPECT_TRUE(store->isConnected.get());
  EXPECT_EQ(store->profileImporter, nullptr);
  EXPECT_EQ(store->inactiveProfile.get(), std::nullopt);
  EXPECT_EQ(store->profileImportNotice.get(), "Imported; 3 records were skipped.");
  EXPECT_FALSE(store->connectionBusy.get());
  EXPECT_FALSE(store->profileImporting.get());
  EXPECT_EQ(store->error().get(), std::nullopt);
}

// A failure that leaves a journal record waits for resume or abort; one
// that leaves none goes back to the session the store had.
TEST_F(ProfileImport, FailuresKeepTheRecordOrReconnectThePreviousSession) {
  const auto previous = journaledSession({"memory.v2"});
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::optional<JSONValue> record;
    bool reconnects;
    std::optional<std::string> error;
    std::optional<std::string> notice;
  } cases[] = {
      {"plain failure", std::make_exception_ptr(BackendFailure("profile_not_empty")), std::nullopt, true,
       "profile_not_empty", std::nullopt},
      {"failure with a record", std::make_exception_ptr(BackendFailure("upload_failed")),
       parseJSON(R"({"migrationId":"M"})"), false, "upload_failed", std::nullopt},
      {"confirmation pending", std::make_exception_ptr(BackendFailure("profile_import_confirmation_pending")),
       parseJSON(R"({"migrationId":"M"})"), false, std::nullopt,
       "Your data was imported. The connection could not be confirmed. Please try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = makeImportingStore();
    store->backendSession = previous;
    store->isConnected.set(true);
    helpers.importer->failure = c.failure;
    helpers.importer->record.reset();
    helpers.importer->recordOnFailure = c.record;
    run(store->resumeProfileImport());
    EXPECT_EQ(store->pendingProfileImport.get(), c.record);
    EXPECT_EQ(store->isConnected.get(), c.reconnects);
    EXPECT_EQ(store->error().get(), c.error);
    EXPECT_EQ(store->profileImportNotice.get(), c.notice);
    EXPECT_EQ(store->profileImporter, helpers.importer) << "kept for a resume or an abort";
    EXPECT_FALSE(store->connectionBusy.get());
    EXPECT_FALSE(store->profileImporting.get());
  }
  EXPECT_EQ(failures(), (std::vector<std::string>{"profile_not_empty/perform_profile_import",
                                                  "upload_failed/perform_profile_import"}));
  EXPECT_EQ(failures("client.profile_import.confirmation_pending"),
            std::vector<std::string>{"profile_import_confirmation_pending/confirm_profile_import"});
}

TEST_F(ProfileImport, BusyStoreRefusesImportAndAbort) {
  store->isBusy.set(true);
  run(store->importLegacyProfile("/old", false));
  EXPECT_EQ(store->error().get(), "Wait for the current operation to finish before starting a whole-profile transfer.");
  EXPECT_FALSE(store->profileImporting.get());
  store->isBusy.set(false);
  store->connectionBusy.set(true);
  run(store->abortProfileImport());
  EXPECT_TRUE(helpers.log->empty());
  EXPECT_EQ(failures(), std::vector<std::string>{"profile_import_busy/perform_profile_import"});
}

TEST_F(ProfileImport, AbortClearsTheRecordOrKeepsItOnFailure) {
  helpers.importer->record = parseJSON(R"({"migrationId":"M"})");
  helpers.importer->abortFailure = std::make_exception_ptr(BackendFailure("abort_refused"));
  run(store->abortProfileImport());
  EXPECT_EQ(store->pendingProfileImport.get(), helpers.importer->record);
  EXPECT_EQ(failures(), std::vector<std::string>{"abort_refused/abort_profile_import"});
  EXPECT_EQ(store->profileImporter, helpers.importer);

  helpers.importer->abortFailure = nullptr;
  run(store->abortProfileImport());
  EXPECT_EQ(store->pendingProfileImport.get(), std::nullopt);
  EXPECT_EQ(store->profileImporter, nullptr);
  EXPECT_FALSE(store->connectionBusy.get());
}

}  // namespace
}  // namespace kw::testing
