// The settings window in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session: what the window shows is read
// from the program's UI probe file, the pointer and the keys come from
// xdotool, and what a change did is read from the character's panel and
// the profile's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/base/Digest.h"
#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeActivityPlane.h"
#include "tests/fakebackend/FakeDomainPlane.h"
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/fakebackend/FakeSessionRoutes.h"
#include "tests/fakebackend/FakeWebhookReceiver.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class SettingsEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string()});
  }
  bool eventually(const std::function<bool()>& ready, int timeoutMs = 20000) {
    return server.x().waitOnDesktop(ready, timeoutMs);
  }
  bool hasState(std::uint32_t window, const std::string& name) {
    const auto states = server.x().atomProperty(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), name) != states.end();
  }
  // The character's hair (orange) drawn on the screen inside the panel.
  int hairIn(std::uint32_t panel) {
    const kw::XDisplay::Image screen = server.x().grab(server.x().root());
    const kw::XDisplay::Geometry frame = server.x().geometry(panel);
    int count = 0;
    for (int y = std::max(0, frame.y); y < std::min(screen.height, frame.y + frame.height); ++y) {
      for (int x = std::max(0, frame.x); x < std::min(screen.width, frame.x + frame.width); ++x) {
        const std::uint8_t* p = screen.at(x, y);
        if (p[0] > 180 && p[1] > 70 && p[1] < 170 && p[2] < 110) ++count;
      }
    }
    return count;
  }
  // The gear of the workbench, then a pane of the sidebar.
  void openPane(const std::string& pane) {
    ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
    const auto button = probed("native-settings-pane-" + pane);
    ASSERT_TRUE(button.has_value()) << kw::testing::readFile(probe);
    ASSERT_TRUE(clickCentre(*button));
    ASSERT_TRUE(probed("native-settings-" + pane).has_value()) << kw::testing::readFile(probe);
  }
  std::string activeWindowName() {
    auto active = run({"xdotool", "getactivewindow", "getwindowname"});
    const auto line = active->line(5000);
    active->wait(5000);
    return line.value_or("");
  }
  // The settings window: the program's normal window titled as it is.
  std::optional<std::uint32_t> settingsWindow() {
    auto search = run({"xdotool", "search", "--onlyvisible", "--name", "^(设置|Settings|設定)$"});
    std::optional<std::uint32_t> found;
    while (auto line = search->line(5000)) found = static_cast<std::uint32_t>(std::stoul(*line));
    search->wait(5000);
    return found;
  }
};

TEST_F(SettingsEndToEnd, TheGearOpensTheCharacterPaneWhoseControlsChangeThePanelAndItsPaneIsKept) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  auto program = launch();
  std::optional<std::uint32_t> panel;
  ASSERT_TRUE(eventually([&] { return (panel = panelOf(program->pid())).has_value(); }, 60000));
  ASSERT_TRUE(server.x().waitUntilViewable(*panel, 20000));
  ASSERT_TRUE(hasState(*panel, "_NET_WM_STATE_ABOVE"));
  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-settings-brannock").has_value()) << "no character pane: " << kw::testing::readFile(probe);

  // A drag of the size slider to its end draws the character larger (its
  // panel is above the settings window while it keeps on top).
  const auto slider = probed("native-settings-scale-slider");
  ASSERT_TRUE(slider.has_value());
  const int before = hairIn(*panel);
  ASSERT_GT(before, 100) << "no character in its panel";
  const int y = centreOf(*slider).second;
  const int left = static_cast<int>(slider->number("x", 0)) + 4;
  const int right = left + static_cast<int>(slider->number("width", 0)) + 20;
  ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(left), std::to_string(y), "mousedown", "1"}));
  for (int x = left; x <= right; x += 40) ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(right), std::to_string(y), "mouseup", "1"}));
  EXPECT_TRUE(eventually([&] { return hairIn(*panel) > 2 * before; })) << "the character kept its size";

  // "Keep on top" off: the panel leaves the layer above, and the
  // preference is kept on this device.
  const auto keepOnTop = probed("native-settings-switch-alwaysOnTop");
  ASSERT_TRUE(keepOnTop.has_value());
  ASSERT_TRUE(clickCentre(*keepOnTop));
  EXPECT_TRUE(eventually([&] { return !hasState(*panel, "_NET_WM_STATE_ABOVE"); }))
      << "the panel stayed above other windows";
  const std::filesystem::path preferences = profile / "native-client" / "preferences.json";
  EXPECT_TRUE(kwtest::waitForFileChange(
      preferences,
      [&] {
        const auto stored = kw::tryParseJSON(kw::testing::readFile(preferences));
        return stored && stored->find("alwaysOnTop") && *stored->find("alwaysOnTop") == kw::JSONValue(false);
      },
      20000))
      << "the preference was not stored: " << kw::testing::readFile(preferences);

  // Closed on the speech pane and shown again: the same pane.
  const auto speech = probed("native-settings-pane-speech");
  ASSERT_TRUE(speech.has_value());
  ASSERT_TRUE(clickCentre(*speech));
  ASSERT_TRUE(probed("native-settings-speech").has_value());
  const auto window = settingsWindow();
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(*window)}));
  ASSERT_TRUE(xdotool({"key", "alt+F4"}));
  ASSERT_TRUE(eventually([&] { return !settingsWindow().has_value(); })) << "the settings window did not close";
  const auto gear = probed("native-settings-gear");
  ASSERT_TRUE(gear.has_value());
  ASSERT_TRUE(clickCentre(*gear));
  EXPECT_TRUE(eventually([&] { return settingsWindow().has_value(); }));
  EXPECT_TRUE(probed("native-settings-speech").has_value()) << "another pane showed: " << kw::testing::readFile(probe);

  // The preview button reaches the store's "voice.preview": the preview
  // plays (the button offers to stop it), or the store refuses it and
  // records the failure under the command's name.
  const auto preview = probed("native-settings-voice-preview");
  ASSERT_TRUE(preview.has_value());
  ASSERT_TRUE(clickCentre(*preview));
  const std::filesystem::path log = profile / "logs" / "debug.log";
  EXPECT_TRUE(eventually(
      [&] {
        if (kw::testing::readFile(log).find("\"perform.voice.preview\"") != std::string::npos) return true;
        return probed("native-settings-voice-preview", [](const kw::JSONValue& item) {
                 return item.text("text", "") == "再生を停止";
               }, 200).has_value();
      },
      30000))
      << "the preview did not reach the store: " << kw::testing::readFile(log);

  // The account's language changes to English: the sidebar follows as
  // soon as the store publishes the settings.
  ASSERT_TRUE(probed("native-settings-pane-speech", [](const kw::JSONValue& item) {
    return item.text("text", "") == "声と話しかけ";
  }).has_value()) << kw::testing::readFile(probe);
  bound.backend().withDomain([](kw::fake::FakeDomainPlane& domain) {
    kw::JSONValue::Object document = domain.settings.dictionary();
    kw::JSONValue::Object settings = document["settings"].dictionary();
    settings["uiLanguage"] = kw::JSONValue("en-US");
    document["settings"] = kw::JSONValue(std::move(settings));
    document["revision"] = kw::JSONValue(document["revision"].number().value_or(0) + 1);
    domain.settings = kw::JSONValue(std::move(document));
  });
  EXPECT_TRUE(probed(
                  "native-settings-pane-speech",
                  [](const kw::JSONValue& item) { return item.text("text", "") == "Voice & speech"; }, 90000)
                  .has_value())
      << kw::testing::readFile(probe);
}

// Two coding agents asked for approval earlier, and the demo account's
// activity analysis fails for want of its AI connection: the pane lists
// both, and the agents' way leads to the general pane.
TEST_F(SettingsEndToEnd, TheNeedsAttentionPaneListsTheAIConnectionAndTheWaitingAgents) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  bound.backend().withActivity([](kw::fake::FakeActivityPlane& activity) { activity.externalAgentEnabled = true; });
  // The agent receiver's saved state, in the capture folder the program
  // names after its binding.
  const kw::JSONValue saved = kw::parseJSON(kw::testing::readFile(profile / "native-client" / "backend-binding.json"));
  kw::JSONValue::Object binding;
  for (const char* key : {"endpoint", "serverID", "accountID", "deviceID", "generation"}) {
    binding.emplace(key, kw::JSONValue(saved.text(key, "")));
  }
  kw::JSONWriteOptions compact;
  compact.escapeSlash = true;
  const std::filesystem::path hooks = profile / "native-client" / "capture" /
                                      kw::sha256Hex(kw::writeJSON(kw::JSONValue(std::move(binding)), compact)) /
                                      "agent-hooks";
  std::filesystem::create_directories(hooks);
  for (std::filesystem::path at = hooks; at != profile; at = at.parent_path()) {
    std::filesystem::permissions(at, std::filesystem::perms::owner_all);
  }
  kw::testing::writeFile(hooks / "state.json", R"({"enabled": true, "waitingRequests": [], "workspaces": [
      {"rootPath": "/home/demo/shop", "status": "pending", "source": "claude-code", "receivedCount": 1,
       "firstSeenAt": "2026-12-01T09:00:00Z", "lastSeenAt": "2026-12-01T09:00:00Z", "lastReceivedAt": null},
      {"rootPath": "/home/demo/notes", "status": "pending", "source": "codex", "receivedCount": 1,
       "firstSeenAt": "2026-12-01T09:05:00Z", "lastSeenAt": "2026-12-01T09:05:00Z", "lastReceivedAt": null},
      {"rootPath": "/home/demo/site", "status": "allowed", "source": "codex", "receivedCount": 4,
       "firstSeenAt": "2026-11-20T10:00:00Z", "lastSeenAt": "2026-12-01T08:00:00Z", "lastReceivedAt": null}]})");
  std::filesystem::permissions(hooks / "state.json",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  auto program = launch();
  const auto gear = probed("native-settings-gear");
  ASSERT_TRUE(gear.has_value()) << "the shell did not show: " << kw::testing::readFile(probe);
  // A record's page reads the week's matters, whose analysis health tells
  // that the AI connection fails.
  ASSERT_TRUE(probed("native-home-latest-text", [](const kw::JSONValue& item) {
    return !item.text("text", "").empty();
  })) << kw::testing::readFile(probe);
  const auto thing = probed("native-day-thing-thing_home_days");
  ASSERT_TRUE(thing.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*thing));
  const auto record = probed("native-matter-record-card_home_days_3");
  ASSERT_TRUE(record.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*record));
  // The gear counts both items.
  EXPECT_TRUE(probed("native-settings-badge", [](const kw::JSONValue& item) {
    return item.text("text", "") == "2";
  }).has_value()) << kw::testing::readFile(probe);

  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
  const auto pane = probed("native-settings-pane-needsAttention");
  ASSERT_TRUE(pane.has_value()) << "no needs-attention pane: " << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-settings-badge-needsAttention", [](const kw::JSONValue& item) {
    return item.text("text", "") == "2";
  }).has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-settings-badge-general", [](const kw::JSONValue& item) {
    return item.text("text", "") == "2";
  }).has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*pane));
  ASSERT_TRUE(probed("native-settings-needsAttention").has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-settings-resolve-attention.ai").has_value()) << kw::testing::readFile(probe);
  const auto agents = probed("native-settings-resolve-attention.agents");
  ASSERT_TRUE(agents.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*agents));
  EXPECT_TRUE(probed("native-settings-general").has_value()) << "another pane: " << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-settings-pane-needsAttention").has_value()) << "the pane left the sidebar";
  // The agents' row is the intake page's switch: the page opens with the
  // receiver's workspaces in its order, the waiting ones to be allowed.
  EXPECT_TRUE(probed("native-settings-switch-externalAgentActivity.enabled").has_value())
      << kw::testing::readFile(probe);
  // (In the interface language the system gives.)
  const auto rowButton = [&](int index, const char* zh, const char* en) {
    return probed("native-integrations-workspace-" + std::to_string(index) + "-action",
                  [&](const kw::JSONValue& item) { return item.text("text", "") == zh || item.text("text", "") == en; });
  };
  EXPECT_TRUE(rowButton(0, "允许", "Allow").has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(rowButton(2, "禁止", "Block").has_value()) << kw::testing::readFile(probe);
}

TEST_F(SettingsEndToEnd, TheGeneralPaneListsItsRowsSwitchesTheLoginItemAndExportsThroughTheFolderDialog) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  auto program = launch();
  ASSERT_NO_FATAL_FAILURE(openPane("general"));

  // Its named rows, top to bottom, in the pane's order.
  const std::vector<std::string> expected{"uiLanguage", "launchAtLogin", "openWorkspaceOnLaunch", "permissions",
                                          "microphone", "accessibility", "data.export", "data.folder", "logs",
                                          "device.capture.health", "onboarding",
                                          // The integrations block: intake only, as this backend
                                          // serves no event push.
                                          "externalAgentActivity.enabled"};
  std::vector<std::string> rows;
  ASSERT_TRUE(probeShows([&](const std::vector<kw::JSONValue>& items) {
    std::vector<std::pair<double, std::string>> found;
    for (const auto& item : items) {
      const std::string name = item.text("objectName", "");
      if (name.starts_with("native-settings-row-")) found.emplace_back(item.number("y", 0), name.substr(20));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rows.clear();
    for (const auto& [y, name] : found) rows.push_back(name);
    return rows == expected;
  }).has_value())
      << ::testing::PrintToString(rows);

  // The launch switch writes the autostart entry, and takes it away.
  const std::filesystem::path entry = folder.path() / "home" / ".config" / "autostart" / "kelwick.desktop";
  ASSERT_FALSE(std::filesystem::exists(entry));
  const auto launchAtLogin = probed("native-settings-switch-launchAtLogin");
  ASSERT_TRUE(launchAtLogin.has_value());
  ASSERT_TRUE(clickCentre(*launchAtLogin));
  EXPECT_TRUE(kwtest::waitForFileChange(entry, [&] { return std::filesystem::exists(entry); }, 20000))
      << "no autostart entry";
  // The device host logs each change it completed.
  const std::filesystem::path log = profile / "logs" / "debug.log";
  const auto changes = [&] {
    const std::string text = kw::testing::readFile(log);
    int count = 0;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
      const std::string line = text.substr(start, end - start);
      if (line.find("\"event\":\"device.completed\"") != std::string::npos &&
          line.find("\"stage\":\"window.launchAtLogin\"") != std::string::npos) {
        ++count;
      }
    }
    return count;
  };
  ASSERT_TRUE(kwtest::waitForFileChange(log, [&] { return changes() == 1; }, 20000)) << kw::testing::readFile(log);
  // The switch follows the system's state, read again after the change: a
  // press before that read came back would ask to switch it on again.
  ASSERT_TRUE(probed("native-settings-switch-launchAtLogin",
                     [](const kw::JSONValue& item) { return item.flag("checked", false); }))
      << "the switch does not show the login item";
  ASSERT_TRUE(clickCentre(*launchAtLogin));
  ASSERT_TRUE(kwtest::waitForFileChange(log, [&] { return changes() == 2; }, 20000)) << kw::testing::readFile(log);
  EXPECT_FALSE(std::filesystem::exists(entry)) << "the autostart entry stayed";

  // "Export…" opens the folder dialog; a folder typed into it reaches the
  // store's export.
  kw::testing::TemporaryFolder destination;
  const auto exportInto = [&](const std::filesystem::path& chosen) {
    const auto exportButton = reachInForm("native-settings-data-export");
    ASSERT_TRUE(exportButton.has_value());
    ASSERT_TRUE(clickCentre(*exportButton));
    std::optional<std::uint32_t> dialog;
    ASSERT_TRUE(eventually([&] {
      auto search = run({"xdotool", "search", "--onlyvisible", "--name", "^(选择导出数据的目标目录|Choose a destination folder for exported data|書き出したデータの保存先フォルダを選択)$"});
      while (auto line = search->line(2000)) dialog = static_cast<std::uint32_t>(std::stoul(*line));
      search->wait(5000);
      return dialog.has_value();
    })) << "no folder dialog";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(*dialog)}));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", chosen.string()}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
  };
  ASSERT_NO_FATAL_FAILURE(exportInto(destination.path()));
  const auto exported = [&] {
    return kw::testing::readFile(log).find("\"perform.data.export\"") != std::string::npos ||
           probed("native-settings-data-footer", {}, 0).has_value();
  };
  bool reached = false;
  for (int turn = 0; turn < 30 && !reached; ++turn) {
    reached = kwtest::waitForFileChange(log, exported, 500) || kwtest::waitForFileChange(probe, exported, 500);
  }
  EXPECT_TRUE(reached) << "the export did not reach the store: " << kw::testing::readFile(log);

  // The backend was still preparing; the next press goes on with the same
  // export, and the package lands in the folder.
  ASSERT_NO_FATAL_FAILURE(exportInto(destination.path()));
  std::optional<std::filesystem::path> package;
  EXPECT_TRUE(eventually([&] {
    for (const auto& file : std::filesystem::directory_iterator(destination.path())) {
      if (file.is_regular_file() && file.path().filename().string().front() != '.') package = file.path();
    }
    return package.has_value();
  })) << "no package in the folder: " << kw::testing::readFile(log);
  // Only a finished export leaves a file of that form: the partial one is
  // hidden and removed on the way.
  if (package) {
    EXPECT_EQ(package->extension(), ".jsonl") << *package;
    EXPECT_GT(std::filesystem::file_size(*package), 0U);
    // The footer names the package it wrote.
    EXPECT_TRUE(probed("native-settings-data-footer", [&](const kw::JSONValue& item) {
                  return item.text("text", "").find(package->filename().string()) != std::string::npos;
                }).has_value())
        << kw::testing::readFile(probe);
  }
}

// "日本語" chosen in the general pane's picker relabels the settings window
// and the workbench together, and the account's settings keep "ja-JP".
TEST_F(SettingsEndToEnd, JapaneseChosenInTheLanguagePickerRelabelsEveryWindowAndIsStored) {
  // The demo account: its settings are the backend's one document, read
  // and written alike (no scripted answers stand in front of it).
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  const auto storedLanguage = [&] {
    std::string language;
    bound.backend().withDomain([&](kw::fake::FakeDomainPlane& domain) {
      const kw::JSONValue* settings = domain.settings.find("settings");
      if (settings != nullptr) language = settings->text("uiLanguage", "");
    });
    return language;
  };
  // The account starts in Chinese.
  bound.backend().withDomain([](kw::fake::FakeDomainPlane& domain) {
    kw::JSONValue::Object document = domain.settings.dictionary();
    kw::JSONValue::Object settings = document["settings"].dictionary();
    settings["uiLanguage"] = kw::JSONValue("zh-CN");
    document["settings"] = kw::JSONValue(std::move(settings));
    domain.settings = kw::JSONValue(std::move(document));
  });
  auto program = launch();
  ASSERT_NO_FATAL_FAILURE(openPane("general"));
  const auto titled = [&](const std::string& name, const std::string& text, int timeoutMs = 20000) {
    return probed(name, [&](const kw::JSONValue& item) { return item.text("text", "") == text; }, timeoutMs);
  };
  ASSERT_TRUE(titled("native-settings-pane-general", "通用")) << kw::testing::readFile(probe);
  ASSERT_TRUE(titled("native-tab-brannock", "对话")) << kw::testing::readFile(probe);

  // The picker's menu opened by a click and its entry clicked, as a user
  // would; a press lost on a loaded machine is made again.
  bool switched = false;
  for (int press = 0; press < 3 && !switched; ++press) {
    const auto picker = reachInForm("native-settings-language");
    ASSERT_TRUE(picker.has_value()) << kw::testing::readFile(probe);
    ASSERT_TRUE(clickCentre(*picker));
    const auto japanese = titled("native-settings-language-ja-JP", "日本語", 10000);
    if (!japanese) continue;
    ASSERT_TRUE(clickCentre(*japanese));
    switched = titled("native-settings-pane-general", "一般", 15000).has_value();
  }
  ASSERT_TRUE(switched) << "the settings window kept its language: " << kw::testing::readFile(probe);

  // Both windows at once: the settings window's sidebar and the
  // workbench's tabs.
  const auto shown = probeShows([](const std::vector<kw::JSONValue>& items) {
    const auto reads = [&](const std::string& name, const std::string& text) {
      const kw::JSONValue* item = named(items, name);
      return item != nullptr && item->text("text", "") == text;
    };
    return reads("native-settings-pane-general", "一般") && reads("native-settings-pane-speech", "声と話しかけ") &&
           reads("native-tab-brannock", "会話") && reads("native-tab-todo", "手元のこと");
  });
  EXPECT_TRUE(shown.has_value()) << kw::testing::readFile(probe);
  // The store relabels only once the backend took the change.
  EXPECT_EQ(storedLanguage(), "ja-JP");
}

TEST_F(SettingsEndToEnd, CaptureRetryLogsSheetDeveloperUnlockAndTheMoveInRow) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  auto program = launch();
  ASSERT_NO_FATAL_FAILURE(openPane("general"));

  // The retry runs the store's probe and reloads the status: a failed
  // probe is recorded under its command's name, a probe that worked shows
  // the time of its success after the reload. The button is released.
  const std::filesystem::path log = profile / "logs" / "debug.log";
  const auto retry = reachInForm("native-capture-retry");
  ASSERT_TRUE(retry.has_value());
  ASSERT_TRUE(clickCentre(*retry));
  const auto probeRan = [&] {
    return kw::testing::readFile(log).find("\"perform.permissions.probe\"") != std::string::npos ||
           probed("native-capture-last-success", {}, 0).has_value();
  };
  bool ran = false;
  for (int turn = 0; turn < 30 && !ran; ++turn) {
    ran = kwtest::waitForFileChange(log, probeRan, 500) || kwtest::waitForFileChange(probe, probeRan, 500);
  }
  EXPECT_TRUE(ran) << kw::testing::readFile(log);
  EXPECT_TRUE(probed("native-capture-retry", [](const kw::JSONValue& item) {
                return item.flag("enabled", false);
              }).has_value());
  EXPECT_TRUE(probed("native-capture-status").has_value());

  // The logs row opens its sheet.
  const auto logs = reachInForm("native-settings-logs-open");
  ASSERT_TRUE(logs.has_value());
  ASSERT_TRUE(clickCentre(*logs));
  ASSERT_TRUE(probed("native-settings-sheet-logs").has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(probeShows([](const std::vector<kw::JSONValue>& items) {
    return std::none_of(items.begin(), items.end(), [](const kw::JSONValue& item) {
      return item.text("objectName", "") == "native-settings-sheet-logs";
    });
  }).has_value());

  // Five clicks on the version unlock the developer tools and keep the
  // flag in the user's defaults.
  const auto aboutButton = probed("native-settings-pane-about");
  ASSERT_TRUE(aboutButton.has_value());
  ASSERT_TRUE(clickCentre(*aboutButton));
  const auto build = probed("native-about-build");
  ASSERT_TRUE(build.has_value()) << kw::testing::readFile(probe);
  // Apart enough that no two make a double click.
  ASSERT_TRUE(clickCentre(*build));
  ASSERT_TRUE(xdotool({"click", "--repeat", "4", "--delay", "600", "1"}));
  ASSERT_TRUE(probed("native-developer-lock").has_value()) << kw::testing::readFile(probe);
  const std::filesystem::path defaults = folder.path() / "home" / ".config" / "kelwick" / "defaults.json";
  EXPECT_TRUE(kwtest::waitForFileChange(
      defaults,
      [&] { return kw::testing::readFile(defaults).find("\"KelwickDeveloperTools\"") != std::string::npos; }, 20000))
      << kw::testing::readFile(defaults);

  // "Review move-in setup" brings the workbench forward.
  const auto generalButton = probed("native-settings-pane-general");
  ASSERT_TRUE(generalButton.has_value());
  ASSERT_TRUE(clickCentre(*generalButton));
  const auto onboarding = reachInForm("native-settings-onboarding-open");
  ASSERT_TRUE(onboarding.has_value());
  ASSERT_TRUE(eventually([&] { return activeWindowName() != "Kelwick"; }));
  ASSERT_TRUE(clickCentre(*onboarding));
  EXPECT_TRUE(eventually([&] { return activeWindowName() == "Kelwick"; })) << activeWindowName();
}

// Event push to a receiver of the user's own: the demo account's backend
// serves it, with a policy of compact detail and weekly recaps off, and
// the fake backend plays the receiver, which takes only the bearer token
// typed in the connection sheet.
TEST_F(SettingsEndToEnd, EventPushChangesOneScopeSavesTheConnectionAndTheTestReachesTheReceiver) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  kw::fake::FakeBackend& backend = bound.backend();
  const std::string token = "e2e-bearer-5f1c9a";
  backend.withWebhookReceiver([&](kw::fake::FakeWebhookReceiver& receiver) {
    receiver.expect(kw::JSONValue::object({{"bearerToken", token}}));
  });
  // A started attempt may run for the next ten minutes.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  backend.withSessionRoutes([&](kw::fake::FakeSessionRoutes& routes) { routes.webhookDeadline = now + 600'000; });
  auto policy = [&] {
    kw::JSONValue found;
    backend.withSessionRoutes([&](kw::fake::FakeSessionRoutes& routes) { found = routes.webhookPolicy; });
    return found;
  };
  auto program = launch();
  ASSERT_NO_FATAL_FAILURE(openPane("general"));
  const auto row = reachInForm("native-integrations-open-webhook");
  ASSERT_TRUE(row.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*row));

  // "Weekly recap" on: the policy read first, then the one scope changed.
  const auto weekly = reachInForm("native-webhook-scope-weeklyRecaps");
  ASSERT_TRUE(weekly.has_value()) << kw::testing::readFile(probe);
  backend.clearRequests();
  ASSERT_TRUE(clickCentre(*weekly));
  ASSERT_TRUE(eventually([&] { return policy()["scopes"] && policy()["scopes"]->flag("weeklyRecaps", false); }))
      << kw::writeJSON(policy());
  EXPECT_EQ(policy().text("detailLevel", ""), "compact");
  EXPECT_TRUE(policy()["scopes"]->flag("activityCards", false));
  EXPECT_TRUE(policy()["scopes"]->flag("dailyRecaps", false));
  std::vector<std::string> webhookCalls;
  for (const auto& request : backend.requests()) {
    if (request.route == "v1/integrations/webhook") webhookCalls.push_back(request.method);
  }
  const auto post = std::find(webhookCalls.begin(), webhookCalls.end(), "POST");
  ASSERT_NE(post, webhookCalls.end());
  EXPECT_NE(std::find(webhookCalls.begin(), post, "GET"), post) << "no policy read before the change";

  // The connection sheet: the receiver's address and a token, saved.
  const auto edit = reachInForm("native-webhook-edit");
  ASSERT_TRUE(edit.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*edit));
  const auto url = probed("native-webhook-url");
  ASSERT_TRUE(url.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*url));
  ASSERT_TRUE(xdotool({"type", "--delay", "10", backend.origin() + "/_fake/webhook-receiver"}));
  // The token field, below the fold of the sheet, is the next in the tab
  // order.
  ASSERT_TRUE(xdotool({"key", "Tab"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "10", token}));
  ASSERT_TRUE(probed("native-webhook-url", [&](const kw::JSONValue& item) {
    return item.text("text", "") == backend.origin() + "/_fake/webhook-receiver";
  }).has_value()) << kw::testing::readFile(probe);
  // The probe shows the mask, never the token.
  EXPECT_EQ(kw::testing::readFile(probe).find(token), std::string::npos);
  const auto save = probed("native-webhook-save", [](const kw::JSONValue& item) { return item.flag("enabled", false); });
  ASSERT_TRUE(save.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*save));
  ASSERT_TRUE(probed("native-webhook-saved").has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-webhook-token", [](const kw::JSONValue& item) {
    return item.text("text", "x").empty();
  }).has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-webhook-delete-token").has_value()) << kw::testing::readFile(probe);
  const std::string connection = policy().text("connectionId", "");
  EXPECT_FALSE(connection.empty());
  EXPECT_NE(connection, "conn_demo_1");

  // The synthetic test goes through the saved connection to the receiver,
  // and the page says what it answered.
  const auto close = probed("native-webhook-close");
  ASSERT_TRUE(close.has_value());
  ASSERT_TRUE(clickCentre(*close));
  const auto test = reachInForm("native-webhook-test");
  ASSERT_TRUE(test.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*test));
  EXPECT_TRUE(probed("native-webhook-test-result-text", [](const kw::JSONValue& item) {
    return item.text("text", "").find("processed") != std::string::npos;
  }, 60000).has_value()) << kw::testing::readFile(probe);
  kw::JSONValue received;
  backend.withWebhookReceiver([&](kw::fake::FakeWebhookReceiver& receiver) { received = receiver.state(); });
  ASSERT_EQ(received.list("deliveries").size(), 1u) << kw::writeJSON(received);
  EXPECT_TRUE(received.list("deliveries")[0].flag("authorized", false));
}

}  // namespace
