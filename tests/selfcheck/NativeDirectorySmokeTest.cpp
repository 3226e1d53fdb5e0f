#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selfcheck/NativeDirectorySmoke.h"
#include "services/profile/NativeDirectoryAccess.h"
#include "store/WorkspaceCanonicalization.h"
#include "selfcheck/NativeSmokeReport.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// The candidate program over a real profile folder: its granted folders
// kept in the profile's "native-client" folder (a new object is a restart)
// and the store's own workspace check over them.
class DirectoryHost final : public NativeDirectorySmokeHost {
 public:
  explicit DirectoryHost(fs::path root) : profile(std::move(root)) { restart(); }

  std::optional<std::string> identifier = smoke::candidateIdentifier;
  fs::path profile;
  std::unique_ptr<NativeDirectoryAccess> access;
  std::optional<fs::path> answer;
  std::vector<std::pair<std::string, fs::path>> asked;

  void restart() {
    access = std::make_unique<NativeDirectoryAccess>(profile, true, NativeDirectoryAccess::Operations::system(), true);
    fs::create_directories(profile / "native-client");
    access->activate(profile / "native-client");
  }

  std::optional<std::string> bundleIdentifier() const override { return identifier; }
  fs::path profileRoot() const override { return profile; }
  NativeDirectoryAccess& directoryAccess() override { return *access; }
  JSONValue canonicalizeWorkspace(const std::string& rootPath, const std::string& intent) override {
    return kw::canonicalizeWorkspace(rootPath, intent, JSONValue::object({}), *access,
                                     [](std::string_view, std::string_view, const JSONValue::Object&) {});
  }
  Task<std::optional<fs::path>> chooseFolder(std::string message, fs::path start) override {
    asked.emplace_back(std::move(message), std::move(start));
    co_return answer;
  }
};

class DirectorySmoke : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  ManualExecutor executor;
  fs::path profile = folder.path() / "brannock-native-app-smoke-7";
  fs::path fixture = folder.path() / (std::string("brannock-directory-scope-") + kMarker);
  fs::path request = profile / "request.json";
  fs::path evidence = profile / "evidence";
  DirectoryHost host{profile};

  void SetUp() override {
    fs::create_directories(fixture);
    writeFile(fixture / "marker.txt", kMarker);
    host.answer = fixture;
    ask("select");
  }

  void ask(const std::string& phase, const std::string& marker = kMarker, std::optional<fs::path> path = {}) {
    JSONValue::Object fields{{"fixturePath", JSONValue(path.value_or(fixture).string())}, {"marker", JSONValue(marker)}};
    if (!phase.empty()) fields["phase"] = JSONValue(phase);
    writeFile(request, writeJSON(JSONValue(std::move(fields))));
  }

  // The failure's message; empty when the run wrote its evidence.
  std::string run() {
    auto handle = spawn(executor, NativeDirectorySmoke::run(host, request, evidence));
    executor.runUntilIdle();
    EXPECT_TRUE(handle.isDone());
    try {
      handle.get();
    } catch (const NativeError& error) {
      return error.message();
    }
    return "";
  }

  JSONValue written() { return parseJSON(readFile(evidence / "directory-smoke.json")); }
};

TEST_F(DirectorySmoke, ASelectedFolderSurvivesARestartAndIsRefusedOnceRevoked) {
  ASSERT_EQ(run(), "");
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].first, "Kelwick synthetic directory authorization smoke");
  EXPECT_EQ(host.asked[0].second, fixture);
  JSONValue selected = written();
  EXPECT_EQ(selected.text("phase", ""), "select");
  EXPECT_EQ(selected.text("actualBundleIdentifier", ""), "vantrel.kelwick.mas-candidate");
  EXPECT_EQ(selected.text("profileRoot", ""), profile.string());
  EXPECT_TRUE(selected.flag("bookmarkPersisted", false));
  EXPECT_FALSE(selected.text("canonicalTransferGate", "").empty());
  EXPECT_TRUE(selected.flag("ok", false));
  EXPECT_EQ(selected.find("bookmarkRestored"), nullptr);

  host.restart();
  ask("restore");
  ASSERT_EQ(run(), "");
  const JSONValue restored = written();
  EXPECT_EQ(restored.text("phase", ""), "restore");
  for (const char* flag : {"bookmarkRestored", "scopedMarkerRead", "revocationRejected", "ok"}) {
    EXPECT_TRUE(restored.flag(flag, false)) << flag;
  }
  EXPECT_EQ(restored.find("bookmarkPersisted"), nullptr);
  EXPECT_EQ(host.asked.size(), 1u) << "a restore asks nobody";

  host.restart();
  EXPECT_EQ(run(), "Bookmark canonicalization failed after restart");
}

TEST_F(DirectorySmoke, OnlyAnOwnedCandidateProfileRunsTheCheck) {
  const fs::path outside = folder.path() / "elsewhere";
  fs::create_directories(outside);
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"another application", [this] { host.identifier = "org.kelwick.Kelwick"; }},
      {"no application id", [this] { host.identifier.reset(); }},
      {"profile without the prefix", [this] { host.profile = folder.path() / "other-profile"; }},
      {"evidence outside", [this, outside] { evidence = outside; }},
      {"evidence is the profile", [this] { evidence = profile; }},
      {"request outside",
       [this, outside] {
         fs::copy_file(request, outside / "request.json", fs::copy_options::overwrite_existing);
         request = outside / "request.json";
       }},
  };
  for (const Case& each : cases) {
    const fs::path keptEvidence = evidence, keptRequest = request;
    const auto keptIdentifier = host.identifier;
    each.arrange();
    EXPECT_EQ(run(), "Directory smoke requires an owned candidate profile") << each.name;
    host.identifier = keptIdentifier;
    host.profile = profile;
    evidence = keptEvidence;
    request = keptRequest;
  }
  EXPECT_TRUE(host.asked.empty());
  EXPECT_FALSE(fs::exists(evidence));
}

TEST_F(DirectorySmoke, ABadRequestIsRefusedBeforeAnyFolderIsAsked) {
  const fs::path otherFolder = folder.path() / "brannock-directory-scope-00000000-0000-0000-0000-000000000000";
  const std::vector<std::function<void()>> requests = {
      [this] { ask("select", "not-a-uuid", folder.path() / "brannock-directory-scope-not-a-uuid"); },
      [this, otherFolder] { ask("select", kMarker, otherFolder); },
      [this] { ask(""); },
      [this] { ask("choose"); },
  };
  for (std::size_t index = 0; index < requests.size(); ++index) {
    requests[index]();
    EXPECT_EQ(run(), "Invalid directory smoke fixture") << index;
  }
  EXPECT_TRUE(host.asked.empty());
}

TEST_F(DirectorySmoke, ACancelledChooserOrAnotherMarkerEndsTheSelection) {
  host.answer.reset();
  EXPECT_EQ(run(), "Directory smoke picker cancelled");
  host.answer = fixture;
  writeFile(fixture / "marker.txt", std::string(kMarker) + "\n");
  EXPECT_EQ(run(), "Fixture marker mismatch");
  EXPECT_FALSE(fs::exists(evidence));
}

}  // namespace
}  // namespace kw::testing
