#pragma once

// The kelwick program run end to end on a display of the test's own (Xvfb
// with openbox) with a profile in a temporary folder. Shared by the
// end-to-end tests; the including target defines KW_KELWICK_PATH and
// KW_RUNTIME_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"

namespace kwtest {

// A probed item's rectangle on the screen.
struct ProbeRect {
  int x = 0, y = 0, width = 0, height = 0;
  static ProbeRect of(const kw::JSONValue& item) {
    return {static_cast<int>(item.number("x", 0)), static_cast<int>(item.number("y", 0)),
            static_cast<int>(item.number("width", 0)), static_cast<int>(item.number("height", 0))};
  }
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
  // Whether it has a height and lies within `outer`'s top and bottom.
  bool inside(const ProbeRect& outer) const {
    return y >= outer.y && y + height <= outer.y + outer.height && height > 0;
  }
};

class KelwickEndToEnd : public ::testing::Test {
 protected:
  std::vector<std::string> environment() const {
    auto values = server.environment();
    values.push_back("HOME=" + (folder.path() / "home").string());
    values.push_back("XDG_CONFIG_HOME=" + (folder.path() / "home" / ".config").string());
    values.push_back("XDG_DATA_HOME=" + (folder.path() / "home" / ".local" / "share").string());
    return values;
  }

  // The program with its standard error on the run's output; `variables`
  // ("NAME=value") are added to its environment.
  std::unique_ptr<ProgramRun> start(std::vector<std::string> extra, const std::string& runtime = KW_RUNTIME_DIR,
                                    const std::vector<std::string>& variables = {}) {
    std::vector<std::string> arguments{"/bin/sh", "-c",        "exec \"$@\" 2>&1", "sh", KW_KELWICK_PATH, "--repo",
                                       runtime,   "--profile", profile.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<std::string> values = environment();
    values.insert(values.end(), variables.begin(), variables.end());
    return std::make_unique<ProgramRun>(arguments, values);
  }

  // Starts the program on a bound profile with the UI probe (and
  // `variables`, "NAME=value") into `program` and opens its workbench: a
  // bound profile starts with the character alone, and a second launch opens
  // the window.
  void startWorkbench(std::unique_ptr<ProgramRun>& program, const std::vector<std::string>& variables = {}) {
    std::vector<std::string> values{"KELWICK_UI_PROBE=" + probe.string()};
    values.insert(values.end(), variables.begin(), variables.end());
    program = start({}, KW_RUNTIME_DIR, values);
    ASSERT_TRUE(waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000).has_value())
        << kw::testing::readFile(profile / "logs" / "debug.log");
    auto second = start({});
    ASSERT_EQ(second->wait(20000), 0);
  }

  // A program of the system (xdotool, trayer) on this display.
  std::unique_ptr<ProgramRun> run(const std::vector<std::string>& arguments) {
    return std::make_unique<ProgramRun>(arguments, environment());
  }

  // Runs xdotool on this display to its end; true when it succeeded.
  bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ProgramRun tool(arguments, environment());
    while (tool.line(10000)) {
    }
    return tool.wait(10000) == 0;
  }

  // Whether a window whose title matches `pattern` shows on the display.
  bool windowTitled(const std::string& pattern) {
    auto search = run({"xdotool", "search", "--onlyvisible", "--name", pattern});
    bool any = false;
    while (search->line(5000)) any = true;
    search->wait(5000);
    return any;
  }

  std::vector<std::string> drain(ProgramRun& program) {
    std::vector<std::string> lines;
    while (auto line = program.line(10000)) lines.push_back(*line);
    return lines;
  }

  // An ordinary (framed) window of process `pid` that the window manager shows.
  std::optional<std::uint32_t> normalWindowOf(pid_t pid) {
    for (const std::uint32_t window : server.x().cardinalProperty(server.x().root(), "_NET_CLIENT_LIST")) {
      const auto owner = server.x().cardinalProperty(window, "_NET_WM_PID");
      if (owner.empty() || owner[0] != static_cast<std::uint32_t>(pid)) continue;
      // Panels name themselves utility windows first.
      const auto types = server.x().atomProperty(window, "_NET_WM_WINDOW_TYPE");
      if (!types.empty() && types.front() == "_NET_WM_WINDOW_TYPE_NORMAL") return window;
    }
    return std::nullopt;
  }

  // The shown window of process `pid` that is not an ordinary one: the
  // character panel (the other panels start hidden).
  std::optional<std::uint32_t> panelOf(pid_t pid) {
    for (const std::uint32_t window : server.x().cardinalProperty(server.x().root(), "_NET_CLIENT_LIST")) {
      const auto owner = server.x().cardinalProperty(window, "_NET_WM_PID");
      if (owner.empty() || owner[0] != static_cast<std::uint32_t>(pid)) continue;
      const auto types = server.x().atomProperty(window, "_NET_WM_WINDOW_TYPE");
      if (types.empty() || types.front() != "_NET_WM_WINDOW_TYPE_NORMAL") return window;
    }
    return std::nullopt;
  }

  // The profile's files, without the temporaries of atomic writes in
  // flight: a running program may rewrite a file (its window's frame after
  // the window manager moves it) at any moment, and a listing can catch
  // the temporary beside it.
  std::set<std::string> profileFiles() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(profile)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with('.') && name.find(".tmp-") != std::string::npos) continue;
      names.insert(entry.path().lexically_relative(profile).string());
    }
    return names;
  }

  // The UI probe's items once `ready` accepts them; none when `timeoutMs`
  // passes first or the file never parses. The program writes the file
  // named by KELWICK_UI_PROBE=`probe`.
  std::optional<std::vector<kw::JSONValue>> probeShows(
      const std::function<bool(const std::vector<kw::JSONValue>&)>& ready, int timeoutMs = 30000) {
    std::optional<std::vector<kw::JSONValue>> shown;
    waitForFileChange(
        probe,
        [&] {
          const std::optional<kw::JSONValue> document = kw::tryParseJSON(kw::testing::readFile(probe));
          if (!document) return false;
          const kw::JSONValue* items = document->find("items");
          if (items == nullptr || !items->isArray() || !ready(*items->array())) return false;
          shown = *items->array();
          return true;
        },
        timeoutMs);
    return shown;
  }
  // An item of the probe by objectName, once it is listed with `ready`
  // holding.
  std::optional<kw::JSONValue> probed(const std::string& name,
                                      const std::function<bool(const kw::JSONValue&)>& ready = {},
                                      int timeoutMs = 30000) {
    std::optional<kw::JSONValue> found;
    probeShows(
        [&](const std::vector<kw::JSONValue>& items) {
          const kw::JSONValue* item = named(items, name, ready);
          if (item) found = *item;
          return item != nullptr;
        },
        timeoutMs);
    return found;
  }
  // The centre of a probed item, in screen coordinates.
  static std::pair<int, int> centreOf(const kw::JSONValue& item) {
    return {static_cast<int>(item.number("x", 0) + item.number("width", 0) / 2),
            static_cast<int>(item.number("y", 0) + item.number("height", 0) / 2)};
  }
  // A left click at the item's centre.
  bool clickCentre(const kw::JSONValue& item) {
    const auto [x, y] = centreOf(item);
    // No --sync: it waits for a pointer motion, and a press again at the
    // same place (after a lost one) moves nothing.
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // The item named `name` (with `ready` holding) once the wheel over the
  // settings pane's form (or the scrolling item named `form`) has brought
  // it to rest inside it, as the user would reach it; none when it never
  // comes.
  std::optional<kw::JSONValue> reachInForm(const std::string& name,
                                           const std::function<bool(const kw::JSONValue&)>& ready = {},
                                           const std::string& scroller = "native-settings-form") {
    for (int turn = 0; turn < 40; ++turn) {
      const auto form = probed(scroller, {}, 5000);
      const auto item = probed(name, ready, turn == 0 ? 10000 : 1500);
      if (!form || !item) return std::nullopt;
      const double top = form->number("y", 0), bottom = top + form->number("height", 0);
      const double middle = item->number("y", 0) + item->number("height", 0) / 2;
      if (middle > top + 10 && middle < bottom - 10) {
        // A wheel turn scrolls with an animation: wait until it rests.
        waitForFileChange(probe, [] { return false; }, 500);
        const auto again = probed(name, ready, 2000);
        if (again && again->number("y", -1) == item->number("y", -2)) return again;
        continue;
      }
      const auto [x, y] = centreOf(*form);
      // No --sync: from the second turn on the pointer is already there,
      // and xdotool would wait for a move that never comes.
      if (!xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", middle >= bottom - 10 ? "5" : "4"})) {
        return std::nullopt;
      }
      waitForFileChange(probe, [] { return false; }, 300);
    }
    return std::nullopt;
  }
  bool clickInForm(const std::string& name) {
    const auto item = reachInForm(name);
    return item && clickCentre(*item);
  }
  // The settings window through the workbench's gear, true once its
  // sidebar shows. A press that lands while the shell is still being laid
  // out on a loaded machine is lost, so the gear is pressed again.
  bool openSettings(int timeoutMs = 60000) {
    for (int press = 0; press < 3; ++press) {
      const auto gear = probed("native-settings-gear", {}, press == 0 ? timeoutMs : 5000);
      if (gear && !clickCentre(*gear)) return false;
      if (probed("native-settings-sidebar", {}, 15000)) return true;
    }
    return false;
  }
  // The first listed item called `name` for which `ready` holds.
  static const kw::JSONValue* named(const std::vector<kw::JSONValue>& items, const std::string& name,
                                    const std::function<bool(const kw::JSONValue&)>& ready = {}) {
    for (const kw::JSONValue& item : items) {
      if (item.text("objectName", "") == name && (!ready || ready(item))) return &item;
    }
    return nullptr;
  }

  XServer server;
  kw::testing::TemporaryFolder folder;
  std::filesystem::path profile = folder.path() / "profile";
  std::filesystem::path probe = folder.path() / "ui-probe.json";
};

}  // namespace kwtest
