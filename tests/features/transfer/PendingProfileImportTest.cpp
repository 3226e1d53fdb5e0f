#include "features/transfer/PendingProfileImport.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "tests/features/transfer/TransferFixtures.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

PendingProfileImport sample() {
  PendingProfileImport journal;
  journal.endpoint = "https://backend.example/base";
  journal.serverID = "server_1";
  journal.accountID = "account_1";
  journal.deviceID = "device_1";
  journal.migrationId = "0b6ad2a4-5a3e-4d0b-9a4e-3f0c1e2d4b5a";
  journal.source = PendingProfileImport::Source{"/home/me/old profile", std::string("\x00\x01bookmark\xff", 11)};
  journal.replaceProfile = false;
  journal.zipImport = true;
  return journal;
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// "ok", the backend failure's code, "decoding" for the decoder's error.
std::string loadOutcome(const fs::path& directory) {
  try {
    ProfileImportJournal::load(directory);
    return "ok";
  } catch (const BackendFailure& failure) {
    return failure.code();
  } catch (const JSONRecordError&) {
    return "decoding";
  }
}

TEST(PendingProfileImport, LoadRefusesWhatIsNotAValidJournal) {
  const std::string valid = writeJSON(sample().json());
  JSONValue::Object upper = sample().json().dictionary();
  upper["migrationId"] = JSONValue("0B6AD2A4-5A3E-4D0B-9A4E-3F0C1E2D4B5A");
  upper["futureKey"] = JSONValue::array({1, 2});
  JSONValue::Object version2 = sample().json().dictionary();
  version2["version"] = JSONValue(2);
  JSONValue::Object noVersion = sample().json().dictionary();
  noVersion.erase("version");
  JSONValue::Object badId = sample().json().dictionary();
  badId["migrationId"] = JSONValue("not-a-uuid");
  JSONValue::Object noZip = sample().json().dictionary();
  noZip.erase("zipImport");
  // Padding with JSON's own white space keeps the file valid at any size.
  const auto padded = [&](std::size_t size) { return valid + std::string(size - valid.size(), ' '); };

  struct Case {
    const char* what;
    std::function<void(const fs::path& directory)> scene;
    const char* expected;
  };
  const Case cases[] = {
      {"exactly 65,536 bytes", [&](const fs::path& d) { writeFile(d / ProfileImportJournal::fileName, padded(65536)); },
       "ok"},
      {"65,537 bytes", [&](const fs::path& d) { writeFile(d / ProfileImportJournal::fileName, padded(65537)); },
       "invalid_profile_import_marker"},
      {"a link to a valid journal",
       [&](const fs::path& d) {
         writeFile(d / "elsewhere.json", valid);
         fs::create_symlink(d / "elsewhere.json", d / ProfileImportJournal::fileName);
       },
       "invalid_profile_import_marker"},
      {"a folder", [](const fs::path& d) { fs::create_directories(d / ProfileImportJournal::fileName); },
       "invalid_profile_import_marker"},
      {"version 2", [&](const fs::path& d) { writeFile(d / ProfileImportJournal::fileName, writeJSON(version2)); },
       "invalid_profile_import_marker"},
      {"no version", [&](const fs::path& d) { writeFile(d / ProfileImportJournal::fileName, writeJSON(noVersion)); },
       "decoding"},
      {"a migration id that is no UUID",
       [&](const fs::path& d) { writeFile(d / ProfileImportJournal::fileName, writeJSON(badId)); },
       "invalid_profile_import_marker"},
      {"an upper-case id and a key it does not know",
       [&](const fs::path& d) { writeFile(d / ProfileImportJournal::fileName, writeJSON(upper)); }, "ok"},
      {"no zipImport", [&](const fs::path& d) { writeFile(d / ProfileImportJournal::fileName, writeJSON(noZip)); },
       "ok"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    c.scene(folder.path());
    EXPECT_EQ(loadOutcome(folder.path()), c.expected) << c.what;
  }
  TempFolder empty;
  EXPECT_FALSE(ProfileImportJournal::load(empty.path()));
}

TEST(PendingProfileImport, SaveWritesAPrivateFileWithoutAbsentFieldsAndReadsBack) {
  TempFolder folder;
  const fs::path directory = folder / "native-client";
  JSONValue::Object withExtra = sample().json().dictionary();
  withExtra["futureKey"] = JSONValue("kept out");
  fs::create_directories(directory);
  writeFile(directory / ProfileImportJournal::fileName, writeJSON(withExtra));

  PendingProfileImport loaded = *ProfileImportJournal::load(directory);
  EXPECT_EQ(loaded, sample());
  loaded.source.reset();
  loaded.replaceProfile.reset();
  loaded.zipImport.reset();
  const fs::path nested = folder / "made/native-client";
  ProfileImportJournal::save(nested, loaded);

  const JSONValue written = parseJSON(readFile(nested / ProfileImportJournal::fileName));
  for (const char* key : {"packageFingerprint", "source", "replaceProfile", "zipImport", "futureKey"}) {
    EXPECT_FALSE(written.dictionary().contains(key)) << key;
  }
  EXPECT_EQ(modeOf(nested / ProfileImportJournal::fileName), 0600u);
  EXPECT_EQ(modeOf(nested), 0700u);
  EXPECT_EQ(modeOf(folder / "made"), 0700u);
  EXPECT_EQ(*ProfileImportJournal::load(nested), loaded);

  // The bookmark's bytes go through Base64 unchanged.
  ProfileImportJournal::save(nested, sample());
  EXPECT_EQ(ProfileImportJournal::load(nested)->source, sample().source);
}

TEST(PendingProfileImport, ClearRemovesOnlyItsWorkFolderAndTheJournal) {
  TempFolder folder;
  const PendingProfileImport journal = sample();
  ProfileImportJournal::save(folder.path(), journal);
  const fs::path work = ProfileImportJournal::workFolder(folder.path(), journal);
  writeFile(work / "package.zip", "zip");
  writeFile(work / "legacy-SCRATCH/copy.sqlite3", "db");
  writeFile(folder / "profile-import/other-import/package.zip", "other");

  ProfileImportJournal::clear(folder.path(), journal);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(folder / ProfileImportJournal::fileName));
  EXPECT_TRUE(fs::exists(folder / "profile-import/other-import/package.zip"));

  // A journal whose file never reached the disk, or is gone already, is
  // cleared all the same.
  EXPECT_NO_THROW(ProfileImportJournal::clear(folder.path(), journal));
}

}  // namespace
}  // namespace kw::testing
