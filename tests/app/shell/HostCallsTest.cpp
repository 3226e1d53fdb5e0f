// The host commands of the shell, on a manual executor in virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/NativeHostCalls.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

// Keeps the parameters held and their values as the character would.
class HoldingRenderer final : public MinimalRenderer {
 public:
  std::set<std::string> held;
  std::map<std::string, double> values;
  std::optional<std::string> mood;
  std::optional<std::string> error;

  std::optional<std::string> rendererError() const override { return error; }
  void setMood(const std::string& name, const std::string& intensity) override { mood = name + "@" + intensity; }
  JSONValue parameterCatalog() override {
    return JSONValue::Object{{"parameters", JSONValue::Array{JSONValue::Object{{"id", "ParamAngleX"}}}}};
  }
  void parameterAction(const JSONValue::Object& action) override {
    const std::string id = *action.at("id").string();
    if (const auto type = action.find("type"); type != action.end()) {
      if (action.at("enabled").boolean() == true) {
        held.insert(id);
      } else {
        held.erase(id);
      }
    } else {
      values[id] = *action.at("value").number();
    }
  }
};

class HostCalls : public ::testing::Test {
 protected:
  HostCalls() {
    NativeHostCalls::Target target;
    target.renderer = [this] { return static_cast<NativePetRendering*>(&renderer); };
    target.requestedPetVisible = [this] { return requestedVisible; };
    target.petPanelVisible = [this] { return panelVisible; };
    target.applyPetSpeechMood = [this](const std::optional<std::string>& mood) { speechMoods.push_back(mood); };
    target.applyCharacter = [this] { characterApplied += 1; };
    target.applyPetMood = [this](const std::string& mood, const std::string& intensity) {
      renderer.mood = mood + "@" + intensity;
    };
    target.recordMoodInput = [this](const std::string& value) { moodInputs.push_back(value); };
    target.activeProfileRoot = [this]() -> std::optional<std::filesystem::path> {
      if (!connected) return std::nullopt;
      return folder.path();
    };
    target.requireBusinessProfile = [this] {
      if (!connected) throw NativeError("engine-profile-not-ready");
      return folder.path();
    };
    target.diagnosticSnapshot = [this](std::string level, std::string correlation) -> Task<JSONValue> {
      snapshots.push_back(level + "|" + correlation);
      co_return JSONValue::Object{};
    };
    target.canonicalizeWorkspace = [](const std::string& root, const std::string&) {
      return JSONValue::Object{{"path", root}};
    };
    target.chooseFolder = [this](std::string, std::string) -> Task<std::optional<std::filesystem::path>> {
      co_return chosen;
    };
    target.rememberSelection = [this](const std::filesystem::path& path, const std::string& purpose) {
      remembered.push_back(purpose + ":" + path.string());
    };
    target.quit = [this] { quits += 1; };
    calls = std::make_unique<NativeHostCalls>(executor, std::move(target));
  }

  JSONValue call(const std::string& name, JSONValue::Object params = {}) {
    auto handle = spawn(executor, calls->call(name, std::move(params)));
    executor.runUntilIdle();
    return handle.get();
  }
  std::string failure(const std::string& name, JSONValue::Object params = {}) {
    try {
      call(name, std::move(params));
    } catch (const NativeError& error) {
      return error.message();
    }
    return "";
  }

  ManualExecutor executor;
  testing::TemporaryFolder folder;
  HoldingRenderer renderer;
  bool requestedVisible = false;
  bool panelVisible = false;
  bool connected = true;
  std::vector<std::optional<std::string>> speechMoods;
  std::vector<std::string> moodInputs;
  std::vector<std::string> snapshots;
  std::vector<std::string> remembered;
  std::optional<std::filesystem::path> chosen;
  int characterApplied = 0;
  int quits = 0;
  std::unique_ptr<NativeHostCalls> calls;
};

TEST_F(HostCalls, NamesMatchExactlyAndParametersKeepTheirTypes) {
  EXPECT_EQ(failure("Window.State"), "原生设备操作尚未实现：Window.State");
  EXPECT_EQ(failure("app.Quit"), "原生设备操作尚未实现：app.Quit");
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(writeJSON(call("app.quit")), R"({"ok":true})");
  EXPECT_EQ(quits, 1);

  call("diagnostics.logs", {{"level", 5}, {"correlationId", "c-1"}});
  EXPECT_EQ(snapshots, (std::vector<std::string>{"all|c-1"}));
  EXPECT_EQ(writeJSON(call("integrations.workspace.canonicalize", {{"rootPath", "/w"}})), R"({"path":null})");
}

TEST_F(HostCalls, WindowStateNeedsTheRequestAndAHealthyRenderer) {
  panelVisible = true;
  renderer.error.reset();
  EXPECT_EQ(writeJSON(call("window.state")), R"({"brannockAvailable":false,"visible":true})");
  requestedVisible = true;
  EXPECT_EQ(writeJSON(call("window.state")), R"({"brannockAvailable":true,"visible":true})");
  renderer.error = "model missing";
  EXPECT_EQ(writeJSON(call("window.state")), R"({"brannockAvailable":false,"visible":true})");
}

TEST_F(HostCalls, NotesKeepOneEntryPerParameterAtTheEnd) {
  testing::writeFile(folder.path() / "rig-notes.json",
                     R"({"notes":[{"id":"ParamAngleX","note":"old"},{"note":"no id"},{"id":"Other"}]})");
  call("window.param.note.save", {{"id", "ParamAngleX"}, {"assessment", std::string(150, 'a')}, {"note", "first"}});
  const JSONValue saved = call("window.param.note.save", {{"id", "ParamAngleX"}, {"note", "second"}});
  EXPECT_EQ(writeJSON(saved),
            R"({"notes":[{"note":"no id"},{"id":"Other"},{"assessment":"","id":"ParamAngleX","note":"second"}]})");
  EXPECT_EQ(writeJSON(call("window.param.notes")), writeJSON(saved));

  call("window.param.note.save", {{"id", "ParamAngleX"}, {"assessment", std::string(150, 'b')}});
  EXPECT_EQ(call("window.param.notes").list("notes").back().text("assessment", "").size(), 100u);

  EXPECT_EQ(failure("window.param.note.save", {{"id", "ParamMissing"}}), "模型参数不存在。");
  EXPECT_EQ(failure("window.param.note.save", {{"id", 3}}), "模型参数不存在。");
  connected = false;
  EXPECT_EQ(failure("window.param.note.save", {{"id", "ParamAngleX"}}), "engine-profile-not-ready");
  EXPECT_EQ(writeJSON(call("window.param.notes")), R"({"notes":[]})");
  connected = true;
  testing::writeFile(folder.path() / "rig-notes.json", "damaged");
  EXPECT_EQ(writeJSON(call("window.param.notes")), R"({"notes":[]})");
  testing::writeFile(folder.path() / "rig-notes.json", "[1,2]");
  EXPECT_EQ(writeJSON(call("window.param.notes")), "[1,2]");
}

TEST_F(HostCalls, BaselineMotionStaysUntilCleared) {
  call("debug.motion");
  EXPECT_EQ(renderer.mood, "warm@medium");
  EXPECT_EQ(moodInputs, (std::vector<std::string>{"warm:medium"}));
  EXPECT_TRUE(renderer.held.empty());
  executor.advance(60s);
  EXPECT_TRUE(calls->previewingMood()) << "no release is scheduled";
  call("window.clearPreview");
  EXPECT_FALSE(calls->previewingMood());
  EXPECT_EQ(characterApplied, 1);
}

TEST_F(HostCalls, MotionTestReleasesAfterItsHold) {
  struct Case {
    JSONValue::Object params;
    std::chrono::milliseconds hold;
  };
  const std::vector<Case> cases{
      {{{"type", "look-down-test"}}, 8000ms},
      {{{"type", "look-down-test"}, {"holdMs", 100000}}, 30000ms},
      {{{"type", "look-down-test"}, {"holdMs", 50}}, 200ms},
      {{{"type", "look-down-test"}, {"holdMs", "5"}}, 8000ms},
  };
  for (const auto& c : cases) {
    call("debug.motion", c.params);
    EXPECT_EQ(renderer.held.size(), 9u);
    EXPECT_EQ(renderer.values.at("ParamEyeBallY"), -1);
    executor.advance(c.hold - 1ms);
    EXPECT_EQ(renderer.held.size(), 9u) << c.hold.count();
    executor.advance(1ms);
    EXPECT_TRUE(renderer.held.empty()) << c.hold.count();
    EXPECT_FALSE(calls->previewingMood());
    EXPECT_EQ(speechMoods.back(), std::nullopt);
  }
  EXPECT_FALSE(renderer.values.contains("Param65")) << "emoji untouched unless includeEmoji is false";
  call("debug.motion", {{"type", "mood"}, {"includeEmoji", false}});
  EXPECT_EQ(speechMoods.back(), "warm");
  EXPECT_EQ(renderer.values.at("Param101"), 0);
  executor.advance(1800ms);
  EXPECT_EQ(speechMoods.back(), std::nullopt);
}

TEST_F(HostCalls, ASecondMotionOrAClearCancelsThePendingRelease) {
  call("debug.motion", {{"type", "obvious-mood-test"}});
  executor.advance(1s);
  call("debug.motion", {{"type", "obvious-happy-test"}, {"holdMs", 1000}});
  executor.advance(2s);
  // Param69 was held only by the first test, whose release never ran.
  EXPECT_EQ(renderer.held, (std::set<std::string>{"Param69"}));
  executor.advance(60s);
  EXPECT_EQ(renderer.held, (std::set<std::string>{"Param69"}));

  call("debug.motion", {{"type", "look-down-test"}});
  executor.advance(1s);
  call("window.clearPreview");
  executor.advance(60s);
  EXPECT_TRUE(renderer.held.contains("ParamAngleY")) << "cleared during the hold: the holds stay";
  EXPECT_FALSE(calls->previewingMood());
}

TEST_F(HostCalls, FolderChoicesRememberOnlyWhatWasChosen) {
  EXPECT_EQ(writeJSON(call("data.chooseExport")), R"({"path":null})");
  EXPECT_TRUE(remembered.empty());
  chosen = "/data/import";
  EXPECT_EQ(writeJSON(call("data.chooseImport")), R"({"path":"/data/import"})");
  EXPECT_EQ(remembered, (std::vector<std::string>{"import:/data/import"}));
}

}  // namespace
TEST(FileManagerReveal, AFileNameCannotEndTheStringOrAddAnItem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/a/b.txt", "['file:///home/a/b.txt']"},
      {"/tmp/it's", "['file:///tmp/it%27s']"},
      {"/tmp/x', 'file:///etc/passwd", "['file:///tmp/x%27%2C%20%27file%3A///etc/passwd']"},
      {"/tmp/back\\slash", "['file:///tmp/back%5Cslash']"},
      {"/tmp/\xC3\xA9t\xC3\xA9 [1]", "['file:///tmp/%C3%A9t%C3%A9%20%5B1%5D']"},
  };
  for (const auto& [path, argument] : cases) EXPECT_EQ(fileManagerShowItemsArgument(path), argument) << path;
}

}  // namespace kw
