// The demo as scripts/run starts it (its local backend, a bound demo profile
// and the demo's coding agent), on a display of the test's own inside a
// private D-Bus session: what the windows show is read from the program's
// UI probe file, the pointer comes from xdotool.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

class DemoEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  // scripts/run's demo, already built: its build folder holds links to this
  // build's programs and runtime, so that its log stays in the test's folder.
  std::unique_ptr<kwtest::ProgramRun> runDemo() {
    const fs::path build = folder.path() / "build";
    fs::create_directories(build);
    fs::create_directory_symlink(fs::path(KW_KELWICK_PATH).parent_path(), build / "bin");
    fs::create_directory_symlink(KW_RUNTIME_DIR, build / "runtime");
    std::vector<std::string> values = environment();
    values.insert(values.end(), {"KW_RUN_PREPARED=1", "KW_BUILD_DIR=" + build.string(),
                                 "KELWICK_UI_PROBE=" + probe.string(), "TMPDIR=" + folder.path().string()});
    // Its terminal output goes to a file: nobody reads it while the test
    // drives the windows.
    return std::make_unique<kwtest::ProgramRun>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", KW_RUN_SCRIPT,
                                 (folder.path() / "run.out").string()},
        values);
  }

  // The coding-agent intake's saved state of the demo profile, none before
  // it is written.
  std::optional<kw::JSONValue> intakeState() const {
    std::error_code error;
    for (const auto& work : fs::directory_iterator(folder.path(), error)) {
      const fs::path capture = work.path() / "demo-profile" / "native-client" / "capture";
      for (const auto& binding : fs::directory_iterator(capture, error)) {
        const fs::path state = binding.path() / "agent-hooks" / "state.json";
        if (fs::exists(state, error)) return kw::tryParseJSON(kw::testing::readFile(state));
      }
    }
    return std::nullopt;
  }

  // Presses the item `name` until `pressed` holds: a press that lands while
  // a page is still being laid out on a loaded machine is lost.
  bool pressUntil(const std::string& name, const std::function<bool()>& pressed) {
    for (int press = 0; press < 3; ++press) {
      const auto item = probed(name, {}, press == 0 ? 30000 : 5000);
      if (!item || !clickCentre(*item)) return false;
      if (pressed()) return true;
    }
    return false;
  }

  static std::function<bool(const kw::JSONValue&)> showing(const std::string& text) {
    return [text](const kw::JSONValue& item) { return item.text("text", "") == text; };
  }
};

// The demo's coding agent asked from a folder kelwick had not seen, and the
// demo account's activity analysis fails for want of its AI connection: the
// workbench's badge counts what needs the user, and the settings window's
// needs-attention pane lists both.
TEST_F(DemoEndToEnd, TheWaitingAgentAndTheFailingAIConnectionNeedTheUser) {
  auto demo = runDemo();
  // The agent's request alone, as soon as the hook has reached kelwick.
  ASSERT_TRUE(probed("native-settings-badge", showing("1"), 90000).has_value()) << kw::testing::readFile(probe);

  // A record's page reads the week's matters, whose analysis health tells
  // that the AI connection fails.
  ASSERT_TRUE(pressUntil("native-day-thing-thing_home_days", [&] {
    return probed("native-matter-record-card_home_days_3", {}, 10000).has_value();
  })) << kw::testing::readFile(probe);
  EXPECT_TRUE(pressUntil("native-matter-record-card_home_days_3", [&] {
    return probed("native-settings-badge", showing("2"), 10000).has_value();
  })) << kw::testing::readFile(probe);

  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
  const auto pane = probed("native-settings-pane-needsAttention");
  ASSERT_TRUE(pane.has_value()) << "no needs-attention pane: " << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-settings-badge-needsAttention", showing("2")).has_value())
      << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*pane));
  ASSERT_TRUE(probed("native-settings-needsAttention").has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-settings-resolve-attention.ai").has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-settings-resolve-attention.agents").has_value()) << kw::testing::readFile(probe);

  // The folder waiting is the one the agent worked in, under the demo
  // profile.
  const auto state = intakeState();
  ASSERT_TRUE(state.has_value()) << "no agent intake state in the demo profile";
  ASSERT_EQ(state->list("workspaces").size(), 1u) << kw::writeJSON(*state);
  const kw::JSONValue& workspace = state->list("workspaces").front();
  EXPECT_EQ(workspace.text("status", ""), "pending");
  EXPECT_EQ(workspace.text("source", ""), "codex");
  EXPECT_TRUE(workspace.text("rootPath", "").ends_with("/demo-profile/projects/ledger")) << kw::writeJSON(*state);
}

}  // namespace
