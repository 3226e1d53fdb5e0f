#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "backend/package/CanonicalProfilePackage.h"
#include "features/transfer/NativeJournaledProfileExporter.h"
#include "platform/fake/FakeItemStore.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/VirtualTime.h"
#include "tests/features/transfer/TransferFixtures.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using Exporter = NativeJournaledProfileExporter;

// A session bound to the fake backend, whose export serves a package of a
// few records over more than one page, a journal folder and a granted
// destination folder.
class ProfileExportTest : public FakeBackendTest {
 public:
  using FakeBackendTest::backend;
  using FakeBackendTest::configuration;
  using FakeBackendTest::executor;

  ProfileExportTest() {
    auto store = std::make_shared<platform::FakeItemStore>();
    auto vault = KeychainBackendStore::make("Kelwick", "profile01", store, [](std::function<void()> job) { job(); });
    NativeBackendConnection connection(folder / "native-client", vault, nullptr);
    const fake::FakeAccount a = backend.account();
    runWithTime(executor, vault->saveConnectionCredential(BackendConnectionCredential{
                              backend.endpoint(), a.serverId, a.accountId, a.deviceId, a.tokens.front()}));
    session = runWithTime(executor, connection.restore(configuration, std::nullopt));
    backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) {
      routes.preparingReads = 0;
      for (int i = 0; i < 14; ++i) routes.exportRecords.emplace_back("memory", "content " + std::to_string(i));
    });
    fs::create_directories(destination());
  }

  fs::path journalFolder() const { return folder / "capture/profile-export"; }
  fs::path destination() const { return folder / "granted"; }
  std::unique_ptr<Exporter> exporter() { return std::make_unique<Exporter>(journalFolder(), session); }

  // The step's result, or the code it failed with.
  JSONValue step(Exporter& subject, std::optional<fs::path> to = std::nullopt) {
    try {
      return runWithTime(executor, subject.exportTo(to.value_or(destination())));
    } catch (const BackendFailure& failure) {
      return JSONValue("failure: " + failure.code());
    }
  }

  std::vector<std::string> exportRequests() const {
    std::vector<std::string> seen;
    for (const auto& request : backend.requests()) {
      if (request.route.rfind("v1/profile/export", 0) == 0) seen.push_back(request.method + " " + request.route);
    }
    return seen;
  }
  std::vector<std::string> destinationEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(destination())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The package lines the fake serves for an export id.
  std::vector<std::string> lines(const std::string& exportId) {
    std::vector<std::string> found;
    backend.withSessionRoutes(
        [&](fake::FakeSessionRoutes& routes) { found = routes.exports.at(exportId).lines; });
    return found;
  }
  fake::FakeAnswer rowsAnswer(const std::string& exportId, std::vector<std::string> rows,
                              std::optional<std::int64_t> next) {
    JSONValue::Array array;
    for (const std::string& row : rows) array.push_back(parseJSON(row));
    return fake::FakeAnswer::domain(JSONValue::object({{"exportId", exportId},
                                                       {"sourceFingerprint", std::string(64, 'b')},
                                                       {"index", 0},
                                                       {"rows", JSONValue(std::move(array))},
                                                       {"nextIndex", next ? JSONValue(*next) : JSONValue()}}));
  }

  TempFolder folder;
  std::shared_ptr<NativeBackendSession> session;
};

struct ProfileExportScene final : ProfileExportTest {
  void TestBody() override {}
};

TEST_F(ProfileExportTest, AStepThatFindsTheExportReadyWritesTheVerifiedFile) {
  auto subject = exporter();
  const JSONValue result = step(*subject);
  ASSERT_EQ(result.text("status", ""), "ready") << writeJSON(result);
  const fs::path path = *result.find("path")->string();
  const std::string name = path.filename();
  EXPECT_EQ(path.parent_path(), destination());
  EXPECT_TRUE(name.starts_with("kelwick-") && name.ends_with(".jsonl")) << name;
  EXPECT_EQ(*result.find("files"), JSONValue::array({JSONValue(name)}));
  const CanonicalProfilePackage package(path);
  EXPECT_EQ(package.sourceFingerprint(), std::string(64, 'b'));
  EXPECT_EQ(package.rowCount(), static_cast<std::int64_t>(lines(name.substr(8, 36)).size()));
  EXPECT_GT(package.rowCount(), 10);  // more than one page
  EXPECT_EQ(destinationEntries(), std::vector<std::string>{name});
  EXPECT_FALSE(subject->journal());
  EXPECT_FALSE(fs::exists(journalFolder() / Exporter::fileName));
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ProfileExportTest, PreparingIsAskedThirtyThreeTimesThenContinuedUnderTheSameId) {
  backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.preparingReads = 1; });
  auto subject = exporter();
  const JSONValue first = step(*subject);
  EXPECT_EQ(first.text("status", ""), "preparing");
  ASSERT_TRUE(subject->journal());
  const std::string id = subject->journal()->exportId;
  EXPECT_EQ(first.text("exportId", ""), id);
  EXPECT_TRUE(isUUIDText(id));
  EXPECT_EQ(exportRequests(), std::vector<std::string>(33, "POST v1/profile/export"));
  EXPECT_TRUE(fs::exists(journalFolder() / Exporter::fileName));

  // A restart in between: the next exporter continues from the journal.
  backend.clearRequests();
  subject = exporter();
  const JSONValue second = step(*subject);
  EXPECT_EQ(second.text("status", ""), "ready");
  ASSERT_FALSE(exportRequests().empty());
  EXPECT_EQ(exportRequests().front(), "GET v1/profile/export");
  EXPECT_EQ(backend.requests().front().queryItem("exportId"), id);
  EXPECT_TRUE(fs::exists(destination() / ("kelwick-" + id + ".jsonl")));
}

TEST_F(ProfileExportTest, AFailedBeginKeepsTheJournalAndAFailedExportRemovesIt) {
  backend.script("v1/profile/export", fake::FakeAnswer::error(503, "unavailable"));
  auto subject = exporter();
  EXPECT_EQ(step(*subject), JSONValue("failure: unavailable"));
  ASSERT_TRUE(subject->journal());
  const std::string id = subject->journal()->exportId;

  backend.clearRequests();
  backend.script("v1/profile/export", fake::FakeAnswer::domain(JSONValue::object(
                                          {{"exportId", id}, {"status", "failed"}, {"error", "source_changed"}})));
  EXPECT_EQ(step(*subject), JSONValue("failure: source_changed"));
  EXPECT_EQ(exportRequests(), std::vector<std::string>{"GET v1/profile/export"});
  EXPECT_FALSE(subject->journal());
  EXPECT_FALSE(fs::exists(journalFolder() / Exporter::fileName));

  const JSONValue next = step(*subject);
  ASSERT_EQ(next.text("status", ""), "ready");
  EXPECT_EQ(fs::path(*next.find("path")->string()).filename().string().find(id), std::string::npos);
}

TEST_F(ProfileExportTest, DestinationsThatAreNoFolderAreRefusedBeforeAnything) {
  writeFile(folder / "a-file", "x");
  fs::create_directory_symlink(destination(), folder / "link-to-folder");
  for (const char* name : {"a-file", "link-to-folder"}) {
    auto subject = exporter();
    EXPECT_EQ(step(*subject, folder / name), JSONValue("failure: invalid_profile_export_destination")) << name;
    EXPECT_FALSE(fs::exists(journalFolder() / Exporter::fileName)) << name;
  }
  EXPECT_TRUE(exportRequests().empty());
}

TEST_F(ProfileExportTest, ASecondStepWhileOneRunsIsRefused) {
  auto subject = exporter();
  auto first = spawn(executor, subject->exportTo(destination()));
  ASSERT_TRUE(executor.runUntil([&] { return subject->busy(); }));
  std::string refused;
  try {
    runWithTime(executor, subject->exportTo(destination()));
  } catch (const BackendFailure& failure) {
    refused = failure.code();
  }
  EXPECT_EQ(refused, "profile_export_in_progress");
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  EXPECT_EQ(first.get().text("status", ""), "ready");
  EXPECT_FALSE(subject->busy());
}

// Pages that do not add up to what the backend announced, answered by a
// script after the export was begun.
TEST_F(ProfileExportTest, PagesThatDoNotAddUpFailAndLeaveNoPartialFile) {
  struct Case {
    const char* what;
    std::function<fake::FakeAnswer(ProfileExportTest&, const std::string& id, const std::vector<std::string>&)> page;
    const char* expected;
  };
  const Case cases[] = {
      {"a page past the row count",
       [](ProfileExportTest& t, const std::string& id, const std::vector<std::string>& all) {
         std::vector<std::string> rows = all;
         rows.push_back(all.back());
         return t.rowsAnswer(id, rows, std::nullopt);
       },
       "failure: invalid_profile_export_rows"},
      {"a next index once every row is there",
       [](ProfileExportTest& t, const std::string& id, const std::vector<std::string>& all) {
         return t.rowsAnswer(id, all, static_cast<std::int64_t>(all.size()));
       },
       "failure: invalid_profile_export_rows"},
      {"a last page short of the row count",
       [](ProfileExportTest& t, const std::string& id, const std::vector<std::string>& all) {
         return t.rowsAnswer(id, std::vector<std::string>(all.begin(), all.begin() + 3), std::nullopt);
       },
       "failure: invalid_profile_package"},
  };
  for (const Case& c : cases) {
    ProfileExportScene t;
    t.backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.preparingReads = 1000; });
    auto subject = t.exporter();
    ASSERT_EQ(t.step(*subject).text("status", ""), "preparing") << c.what;
    const std::string id = subject->journal()->exportId;
    t.backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.preparingReads = 0; });
    t.backend.script("v1/profile/export/rows", c.page(t, id, t.lines(id)));
    EXPECT_EQ(t.step(*subject), JSONValue(c.expected)) << c.what;
    EXPECT_TRUE(t.destinationEntries().empty()) << c.what;
    EXPECT_TRUE(subject->journal()) << c.what;
  }
}

TEST_F(ProfileExportTest, AnExistingFileAtTheFinalNameIsNeverReplaced) {
  backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.preparingReads = 1000; });
  auto subject = exporter();
  ASSERT_EQ(step(*subject).text("status", ""), "preparing");
  const std::string id = subject->journal()->exportId;
  backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.preparingReads = 0; });
  const fs::path final = destination() / ("kelwick-" + id + ".jsonl");

  writeFile(final, "someone else's file\n");
  EXPECT_EQ(step(*subject), JSONValue("failure: invalid_profile_package"));
  EXPECT_EQ(readFile(final), "someone else's file\n");

  // The same export delivered before: ready, naming the file it finds.
  std::string delivered;
  for (const std::string& line : lines(id)) delivered += line + "\n";
  writeFile(final, delivered);
  struct stat before {};
  ::stat(final.c_str(), &before);
  const JSONValue result = step(*subject);
  EXPECT_EQ(result.text("path", ""), final.string());
  struct stat after {};
  ::stat(final.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(destinationEntries(), std::vector<std::string>{final.filename()});
  EXPECT_FALSE(subject->journal());
}

TEST_F(ProfileExportTest, AnotherPackageAtTheFinalNameIsRefused) {
  backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.preparingReads = 1000; });
  auto subject = exporter();
  ASSERT_EQ(step(*subject).text("status", ""), "preparing");
  const std::string id = subject->journal()->exportId;
  const fs::path final = destination() / ("kelwick-" + id + ".jsonl");
  // A valid package of other records under the final name.
  {
    ProfileExportScene other;
    auto elsewhere = other.exporter();
    const JSONValue written = other.step(*elsewhere);
    fs::copy_file(*written.find("path")->string(), final);
  }
  const std::string existing = readFile(final);
  // The other package differs by its dataset id, which its manifest names.
  backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.preparingReads = 0; });
  EXPECT_EQ(step(*subject), JSONValue("failure: profile_export_destination_exists"));
  EXPECT_EQ(readFile(final), existing);
  EXPECT_EQ(destinationEntries(), std::vector<std::string>{final.filename()});
  EXPECT_TRUE(subject->journal());
}

TEST_F(ProfileExportTest, JournalsThatAreRefusedOrLoaded) {
  const BackendBinding binding = session->binding();
  const auto journal = [&](std::function<void(JSONValue::Object&)> change) {
    JSONValue::Object object{{"version", 1},
                             {"binding", binding.json()},
                             {"exportId", "0b6ad2a4-5a3e-4d0b-9a4e-3f0c1e2d4b5a"}};
    change(object);
    return writeJSON(JSONValue(std::move(object)));
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path& file)> scene;
    const char* expected;
  };
  const std::string valid = journal([](JSONValue::Object&) {});
  const Case cases[] = {
      {"16,385 bytes", [&](const fs::path& f) { writeFile(f, valid + std::string(16385 - valid.size(), ' ')); },
       "invalid_profile_export_journal"},
      {"16,384 bytes", [&](const fs::path& f) { writeFile(f, valid + std::string(16384 - valid.size(), ' ')); },
       "ok"},
      {"a folder", [](const fs::path& f) { fs::create_directories(f); }, "invalid_profile_export_journal"},
      {"a link to a valid journal",
       [&](const fs::path& f) {
         writeFile(f.parent_path() / "elsewhere", valid);
         fs::create_symlink(f.parent_path() / "elsewhere", f);
       },
       "invalid_profile_export_journal"},
      {"version 2", [&](const fs::path& f) { writeFile(f, journal([](auto& o) { o["version"] = 2; })); },
       "profile_export_binding_mismatch"},
      {"another account",
       [&](const fs::path& f) {
         BackendBinding other = binding;
         other.accountID = "acct_other";
         writeFile(f, journal([&](auto& o) { o["binding"] = other.json(); }));
       },
       "profile_export_binding_mismatch"},
      {"an id that is no UUID", [&](const fs::path& f) { writeFile(f, journal([](auto& o) { o["exportId"] = "x"; })); },
       "profile_export_binding_mismatch"},
      {"an upper-case id and an extra key",
       [&](const fs::path& f) {
         writeFile(f, journal([](auto& o) {
                     o["exportId"] = "0B6AD2A4-5A3E-4D0B-9A4E-3F0C1E2D4B5A";
                     o["later"] = true;
                   }));
       },
       "ok"},
  };
  for (const Case& c : cases) {
    TempFolder place;
    fs::create_directories(place.path());
    c.scene(place / Exporter::fileName);
    std::string outcome = "ok";
    try {
      Exporter loaded(place.path(), session);
      EXPECT_TRUE(loaded.journal()) << c.what;
    } catch (const BackendFailure& failure) {
      outcome = failure.code();
    }
    EXPECT_EQ(outcome, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace kw::testing
