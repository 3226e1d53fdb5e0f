// What the self-check modes accept from the command line before anything
// runs: the performance fixture, the backend-flow switches, scope and
// input file, and the report of a launch that failed under a backend flow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/NativeBackendFlowInput.h"
#include "app/shell/NativePerformanceFixture.h"
#include "backend/failure/BackendFailure.h"
#include "support/base/NativeError.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using Strings = std::vector<std::string>;

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a call throws: a native error's message, "<system error>" for any
// other error, "" when it does not throw.
std::string thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const NativeError& error) {
    return error.message();
  } catch (const std::exception&) {
    return "<system error>";
  }
  return "";
}

// A temporary folder (the harness's TMPDIR, reached through no link) that
// holds harness folders.
class SelfCheckRules : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  fs::path temporary = fs::canonical(folder.path()) / "tmp";
  void SetUp() override { fs::create_directories(temporary); }

  // A harness folder with its "profile" folder, as a harness lays it out.
  fs::path harness(const std::string& name) {
    const fs::path root = temporary / name;
    fs::create_directories(root / "profile");
    return root;
  }
};

TEST_F(SelfCheckRules, OnlyTheHarnessPerformanceFixtureIsAccepted) {
  const fs::path fixture = harness("brannock-normal-shell-performance-1");
  fs::create_directories(temporary / "elsewhere" / "brannock-normal-shell-performance-2" / "profile");
  fs::create_directories(fixture / "brannock-normal-shell-performance-3" / "profile");
  fs::create_directories(fixture / "other");
  fs::create_directory_symlink(fixture, temporary / "brannock-normal-shell-performance-link");
  fs::create_directories(temporary / "other-folder" / "profile");
  fs::create_directories(fixture / "not-profile");
  fs::create_directory_symlink(temporary, folder.path() / "tmp-link");

  struct Case {
    const char* name;
    fs::path profile;
    fs::path report;
    fs::path temporary;
  };
  const std::vector<Case> rejected = {
      {"fixture name without the prefix", temporary / "other-folder" / "profile",
       temporary / "other-folder" / "report.json", temporary},
      {"profile not named profile", fixture / "not-profile", fixture / "report.json", temporary},
      {"fixture not directly in the temporary folder",
       temporary / "elsewhere" / "brannock-normal-shell-performance-2" / "profile",
       temporary / "elsewhere" / "brannock-normal-shell-performance-2" / "report.json", temporary},
      {"fixture nested in a fixture", fixture / "brannock-normal-shell-performance-3" / "profile",
       fixture / "brannock-normal-shell-performance-3" / "report.json", temporary},
      {"report in a subfolder", fixture / "profile", fixture / "other" / "report.json", temporary},
      {"report inside the profile", fixture / "profile", fixture / "profile" / "report.json", temporary},
      {"report outside the fixture", fixture / "profile", temporary / "report.json", temporary},
      {"fixture reached through a link", temporary / "brannock-normal-shell-performance-link" / "profile",
       temporary / "brannock-normal-shell-performance-link" / "report.json", temporary},
      {"temporary folder missing", fixture / "profile", fixture / "report.json", folder.path() / "missing"},
      // The fixture's parent is compared with the real temporary folder.
      {"temporary folder named through a link",
       folder.path() / "tmp-link" / "brannock-normal-shell-performance-1" / "profile",
       folder.path() / "tmp-link" / "brannock-normal-shell-performance-1" / "report.json", folder.path() / "tmp-link"},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(thrown([&] { NativePerformanceFixture::accept(c.profile, c.report, c.temporary); }),
              "Unowned normal performance fixture");
    EXPECT_FALSE(fs::exists(c.report));
  }

  // A temporary folder named through a link is resolved; the fixture is
  // then written to directly.
  EXPECT_EQ(NativePerformanceFixture::accept(fixture / "profile", fixture / "report.json", folder.path() / "tmp-link"),
            fixture / "report.json");
  EXPECT_EQ(readAll(fixture / "report.json"), R"({"phase":"fixture-accepted"})");
  EXPECT_EQ(fs::status(fixture / "report.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SelfCheckRules, BackendFlowSwitchesScopeAndInputFile) {
  const fs::path scope = harness("brannock-backend-app-flow-1");
  const fs::path profile = scope / "profile";
  const auto input = [&](const std::string& name, std::size_t size, fs::perms perms) {
    testing::writeFile(scope / name, std::string(size, 'x'));
    fs::permissions(scope / name, perms);
    return (scope / name).string();
  };
  const fs::perms privateFile = fs::perms::owner_read | fs::perms::owner_write;
  const std::string pairing = input("pairing.json", 16384, privateFile);
  const std::string connection = input("connection.json", 0, privateFile);
  const std::string large = input("large.json", 16385, privateFile);
  const std::string shared = input("shared.json", 10, privateFile | fs::perms::group_read);
  fs::create_symlink(scope / "pairing.json", scope / "link.json");
  testing::writeFile(profile / "inside.json", "{}");
  fs::permissions(profile / "inside.json", privateFile);
  const std::string out = (scope / "out").string();
  const std::string temporaryText = temporary.string();
  const std::optional<std::string_view> tmp = temporaryText;

  struct Case {
    const char* name;
    Strings switches;
    std::string error;  // "" when accepted
  };
  const std::vector<Case> cases = {
      {"review with domains", {"--backend-flow-review", "--backend-flow-domains"}, "invalid_backend_flow_input"},
      {"review with clean-up", {"--backend-flow-review", "--backend-flow-cleanup"}, "invalid_backend_flow_input"},
      {"review with a connection file",
       {"--backend-flow-review", "--backend-connection-input", connection},
       "invalid_backend_flow_input"},
      {"pairing only without a file", {"--backend-pairing-only"}, "invalid_backend_flow_input"},
      {"pairing only with chat",
       {"--backend-pairing-only", "--backend-pairing-input", pairing, "--backend-flow-chat"},
       "invalid_backend_flow_input"},
      {"both files",
       {"--backend-pairing-input", pairing, "--backend-connection-input", connection},
       "invalid_backend_flow_input"},
      {"a file larger than 16384 bytes", {"--backend-connection-input", large}, "invalid_backend_flow_input"},
      {"a file others can read", {"--backend-connection-input", shared}, "invalid_backend_flow_input"},
      {"a link to a file",
       {"--backend-connection-input", (scope / "link.json").string()},
       "invalid_backend_flow_input"},
      {"a file inside the profile",
       {"--backend-connection-input", (profile / "inside.json").string()},
       "invalid_backend_flow_input"},
      {"a missing file", {"--backend-connection-input", (scope / "missing.json").string()}, "<system error>"},
      {"pairing only, exactly 16384 bytes", {"--backend-pairing-only", "--backend-pairing-input", pairing}, ""},
      {"an empty connection file", {"--backend-connection-input", connection}, ""},
      {"review alone", {"--backend-flow-review"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Strings arguments{"kelwick", "--backend-flow-smoke", out};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(thrown([&] { NativeBackendFlowInput::read(arguments, profile, tmp); }), c.error);
  }
  const auto connected = NativeBackendFlowInput::read(
      {"kelwick", "--backend-flow-smoke=" + out, "--backend-connection-input", connection}, profile, tmp);
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->directory, scope / "out");
  EXPECT_EQ(connected->input, fs::path(connection));
  EXPECT_TRUE(connected->chatRequested) << "a connection file asks for the chat";
  EXPECT_FALSE(connected->pairingInput);
  EXPECT_FALSE(fs::exists(scope / "out")) << "reading creates nothing";

  // No value: no run, whatever else the line holds.
  EXPECT_FALSE(
      NativeBackendFlowInput::read({"kelwick", "--backend-flow-review", "--backend-flow-smoke"}, profile, tmp));

  const std::vector<std::pair<const char*, std::function<void()>>> scopes = {
      {"relative TMPDIR", [&] { NativeBackendFlowInput::scopedDirectory(out, profile, "tmp"); }},
      {"no TMPDIR", [&] { NativeBackendFlowInput::scopedDirectory(out, profile, std::nullopt); }},
      {"report folder elsewhere",
       [&] { NativeBackendFlowInput::scopedDirectory((temporary / "out").string(), profile, tmp); }},
      {"profile not named profile", [&] { NativeBackendFlowInput::scopedDirectory(out, scope / "other", tmp); }},
      {"harness without a known prefix",
       [&] {
         NativeBackendFlowInput::scopedDirectory((harness("other") / "out").string(), harness("other") / "profile",
                                                 tmp);
       }},
  };
  for (const auto& [name, call] : scopes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(thrown(call), "invalid_backend_flow_scope");
  }
}

TEST_F(SelfCheckRules, AFailedLaunchReportsItsCodeWhereTheScopeAllows) {
  const fs::path scope = harness("brannock-backend-app-flow-1");
  const std::string temporaryText = temporary.string();
  const std::optional<std::string_view> tmp = temporaryText;
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"native error", std::make_exception_ptr(NativeError("invalid_backend_flow_input")),
       "invalid_backend_flow_input"},
      {"backend failure", std::make_exception_ptr(BackendFailure("unauthorized", 401)), "unauthorized"},
      {"a sentence", std::make_exception_ptr(NativeError("Something went wrong")), "backend_flow_startup_failed"},
      // The message is what counts here, never the code beside it.
      {"a sentence and its code", std::make_exception_ptr(NativeError("Something went wrong", "some_code")),
       "backend_flow_startup_failed"},
      {"another error", std::make_exception_ptr(std::runtime_error("exists")), "backend_flow_startup_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* diagnostics = std::tmpfile();
    const Strings arguments{"kelwick", "--backend-flow-smoke", (scope / "out").string(), "--profile",
                            (scope / "profile").string()};
    NativeBackendFlowInput::startupFailed(arguments, c.error, tmp, diagnostics);
    EXPECT_EQ(readAll(scope / "out" / "backend-flow.json"), R"({"errorCode":")" + c.code + R"(","ok":false})");
    std::rewind(diagnostics);
    char line[256] = {};
    ASSERT_TRUE(std::fgets(line, sizeof(line), diagnostics));
    EXPECT_EQ(std::string(line), "backend-flow-startup-error: " + c.code + "\n");
    std::fclose(diagnostics);
  }

  // Outside a sound scope only the line tells.
  std::FILE* diagnostics = std::tmpfile();
  NativeBackendFlowInput::startupFailed(
      {"kelwick", "--backend-flow-smoke", (temporary / "out").string(), "--profile", (scope / "profile").string()},
      nullptr, tmp, diagnostics);
  EXPECT_FALSE(fs::exists(temporary / "out"));
  EXPECT_GT(std::ftell(diagnostics), 0);
  std::fclose(diagnostics);
}

}  // namespace
}  // namespace kw
