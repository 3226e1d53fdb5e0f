#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/package/CanonicalProfilePackage.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/features/transfer/LegacyProfileFixture.h"
#include "tests/features/transfer/TransferFixtures.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/platform/KeyringTesting.h"

extern char** environ;

// An import survives its process being killed at every step: a driver
// process begins an import against the fake backend and the real Secret
// Service and is killed with SIGKILL at one step; a second driver process
// resumes it. These run only inside tests/with-private-keyring.
namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A driver process whose standard output is read line by line.
class Driver {
 public:
  explicit Driver(const Strings& arguments) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    if (failed != 0) throw std::runtime_error("cannot start " + arguments[0]);
  }
  ~Driver() {
    if (pid_ > 0) kill();
    ::close(out_);
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    kwtest::waitForExit(pid_, 10000);
    pid_ = -1;
  }
  // Every line until the output ends, and how the process ended.
  Strings finish(std::optional<int>& status) {
    Strings lines;
    while (std::optional<std::string> next = kwtest::readLine(out_, 120000)) lines.push_back(*next);
    status = kwtest::waitForExit(pid_, 10000);
    pid_ = -1;
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

struct KillPoint {
  const char* step;       // where the first driver kills itself
  bool holdUpload = false;  // the upload reaches the backend, its answer never comes back
};
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.step; }

class TransferKillTest : public ::testing::TestWithParam<KillPoint> {};

TEST_P(TransferKillTest, TheResumedImportEndsConfirmedWithOneUpload) {
  ASSERT_TRUE(insidePrivateKeyring()) << kOutsidePrivateKeyring;
  const KillPoint& point = GetParam();
  fake::FakeBackend backend;
  const fake::FakeAccount account = backend.account();
  TempFolder profile;
  LegacyProfile legacy;
  legacy.config(R"({"uiLanguage":"en-US"})").file("agent_soul/notes.md", "kept");
  if (point.holdUpload) {
    fake::FakeAnswer held;
    held.held = true;
    backend.script("v1/profile/import", held);
  }

  const Strings common = {KW_TRANSFER_KILL_DRIVER, profile.path().string(), backend.endpoint(),
                          account.tokens.front()};
  Strings begin = common;
  for (const std::string& word : {std::string("begin"), legacy.path().string(), std::string(point.step)}) {
    begin.push_back(word);
  }
  {
    Driver first(begin);
    if (point.holdUpload) {
      ASSERT_TRUE(backend.waitForRequests(2));  // the session check, then the upload
      bool uploaded = false;
      for (const auto& request : backend.requests()) uploaded = uploaded || request.route == "v1/profile/import";
      ASSERT_TRUE(uploaded);
      first.kill();
      backend.release();
    } else {
      std::optional<int> status;
      const Strings lines = first.finish(status);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), std::string("step ") + point.step);
      EXPECT_EQ(status, 128 + SIGKILL);
    }
  }

  Strings resume = common;
  resume.push_back("resume");
  Driver second(resume);
  std::optional<int> status;
  const Strings lines = second.finish(status);
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "confirmed " + account.generation);

  // No upload of an import id went out twice unless the backend had first
  // answered that it did not know the id.
  std::optional<std::string> uploaded;
  bool unknownSince = false;
  int uploads = 0;
  for (const auto& request : backend.requests()) {
    if (request.route == "v1/profile/import" && request.method == "POST") {
      if (uploaded) {
        EXPECT_TRUE(unknownSince) << "a second upload without a receipt read that answered 404";
      }
      uploaded = request.route;
      unknownSince = false;
      ++uploads;
    } else if (request.route.rfind("v1/profile/import/", 0) == 0 && request.method == "GET") {
      unknownSince = request.status == 404;
    }
  }
  EXPECT_GE(uploads, 1);
  const fs::path client = profile.path() / "native-client";
  EXPECT_FALSE(fs::exists(client / "pending-profile-import.json"));
  EXPECT_TRUE(!fs::exists(client / "profile-import") || fs::is_empty(client / "profile-import"));
  const JSONValue binding = parseJSON(readFile(client / "backend-binding.json"));
  EXPECT_EQ(binding.text("generation", ""), account.generation);
}

INSTANTIATE_TEST_SUITE_P(Steps, TransferKillTest,
                         ::testing::Values(KillPoint{"journal_saved"}, KillPoint{"package_started"},
                                           KillPoint{"package_written"}, KillPoint{"fingerprint_saved"},
                                           KillPoint{"prepare_saved"}, KillPoint{"upload", true},
                                           KillPoint{"confirming"}),
                         [](const auto& row) { return std::string(row.param.step); });


// An export survives its process being killed between its steps: the next
// step continues under the same export id, delivers a file the package
// reader accepts, and leaves no temporary file behind.
class ExportKillTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportKillTest, TheNextStepDeliversTheSameExport) {
  ASSERT_TRUE(insidePrivateKeyring()) << kOutsidePrivateKeyring;
  const std::string step = GetParam();
  fake::FakeBackend backend;
  backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) {
    routes.preparingReads = 0;
    for (int i = 0; i < 14; ++i) routes.exportRecords.emplace_back("memory", "content " + std::to_string(i));
  });
  const fake::FakeAccount account = backend.account();
  TempFolder profile;
  const fs::path granted = profile.path() / "granted";
  fs::create_directories(granted);
  const fs::path journal = profile.path() / "capture/profile-export/pending-profile-export.json";
  const Strings common = {KW_TRANSFER_KILL_DRIVER, profile.path().string(), backend.endpoint(),
                          account.tokens.front(), "export", granted.string()};
  {
    Strings first = common;
    first.push_back(step);
    Driver driver(first);
    std::optional<int> status;
    const Strings lines = driver.finish(status);
    EXPECT_EQ(status, 128 + SIGKILL);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "step " + step);
  }
  ASSERT_TRUE(fs::exists(journal));
  const std::string exportId = parseJSON(readFile(journal)).text("exportId", "");
  std::size_t partials = 0;
  for (const auto& entry : fs::directory_iterator(granted)) {
    partials += entry.path().filename().string().ends_with(".partial") ? 1 : 0;
  }
  EXPECT_EQ(partials, step == "rows_written" ? 1u : 0u);

  Driver next(common);
  std::optional<int> status;
  const Strings lines = next.finish(status);
  EXPECT_EQ(status, 0);
  const fs::path final = granted / ("kelwick-" + exportId + ".jsonl");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ready " + final.string());
  std::size_t rows = 0;
  backend.withSessionRoutes([&](fake::FakeSessionRoutes& routes) { rows = routes.exports.at(exportId).lines.size(); });
  const CanonicalProfilePackage package(final);
  EXPECT_EQ(package.sourceFingerprint(), std::string(64, 'b'));
  EXPECT_EQ(package.rowCount(), static_cast<std::int64_t>(rows));
  Strings entries;
  for (const auto& entry : fs::directory_iterator(granted)) entries.push_back(entry.path().filename());
  EXPECT_EQ(entries, Strings{final.filename()});
  EXPECT_FALSE(fs::exists(journal));
}

INSTANTIATE_TEST_SUITE_P(Steps, ExportKillTest, ::testing::Values("journal_saved", "rows_written", "renamed"),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
}  // namespace kw::testing
