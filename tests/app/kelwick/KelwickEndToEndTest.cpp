// The kelwick program end to end: each test on a display of its own (Xvfb
// with openbox) inside a private D-Bus session with its own Secret Service.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/platform/linux/SessionBus.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using kw::XDisplay;

class Kelwick : public kwtest::KelwickEndToEnd {
 protected:
  // A start that ended as a failed composition: status 1 and its line on
  // standard error. Gives the profile log's first entry, which names it;
  // `output` receives what the program wrote.
  kw::JSONValue compositionFailure(kwtest::ProgramRun& run, std::vector<std::string>* output = nullptr) {
    EXPECT_EQ(run.wait(30000), 1);
    const auto lines = drain(run);
    if (output) *output = lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "native-composition-error: official_presentation_unavailable"),
              lines.end());
    const std::string log = kw::testing::readFile(profile / "logs" / "debug.log");
    kw::JSONValue entry = kw::parseJSON(log.substr(0, log.find('\n')));
    EXPECT_EQ(entry.text("event", ""), "startup.composition.failed");
    return entry;
  }
};

TEST_F(Kelwick, ASecondLaunchHandsOverAndAQuitForUpdateEndsTheFirstInOrder) {
  auto first = start({});
  std::optional<std::uint32_t> workbench;
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return (workbench = normalWindowOf(first->pid())).has_value(); }, 60000))
      << "an unbound profile opens the workbench";
  ASSERT_TRUE(server.x().waitUntilViewable(*workbench, 10000));
  // The first launch remembers where its workbench stands once the window
  // manager has placed it; the files are compared after that write.
  const auto frameFile = profile / "native-client" / "workbench-frame-v2.json";
  ASSERT_TRUE(kwtest::waitForFileChange(frameFile, [&] { return std::filesystem::exists(frameFile); }, 20000));
  const auto files = profileFiles();

  auto second = start({});
  EXPECT_EQ(second->wait(20000), 0);
  EXPECT_EQ(profileFiles(), files) << "a handed-over launch writes nothing";
  EXPECT_TRUE(server.x().waitUntilViewable(*workbench, 1000));

  auto quitter = start({"--quit-for-update"});
  EXPECT_EQ(quitter->wait(20000), 0);
  EXPECT_EQ(first->wait(20000), 0);
  const auto lines = drain(*first);
  const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(has("quit-request pending=1 stopping=false"));
  EXPECT_TRUE(has("quit-cleanup drained=true"));
  EXPECT_TRUE(has("quit-reply true remaining=0"));

  // The lock is released and left empty.
  const int lock = ::open((profile / "native.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(kw::testing::readFile(profile / "native.lock"), "");
  ::close(lock);
}

// The screen saver of the test's D-Bus session turns active: the program
// suspends its screen capture; inactive again, it releases it. The system
// bus is a private one too, where no logind answers.
TEST_F(Kelwick, TheScreenSaverSuspendsCaptureAndReleasesIt) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  kwtest::SessionBus system;
  auto run = start({}, KW_RUNTIME_DIR, {"DBUS_SYSTEM_BUS_ADDRESS=" + system.address()});
  const auto log = profile / "logs" / "debug.log";
  ASSERT_TRUE(kwtest::waitForLogEvent(log, "startup.first_frame", 60000).has_value());

  sd_bus* saver = nullptr;
  ASSERT_GE(sd_bus_open_user(&saver), 0);
  ASSERT_GE(sd_bus_request_name(saver, "org.freedesktop.ScreenSaver", 0), 0);
  const auto announce = [&](bool active) {
    sd_bus_emit_signal(saver, "/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "b", active ? 1 : 0);
    sd_bus_flush(saver);
  };
  // The program follows the screen saver from early in its start; told
  // again until it shows (a second activation only blocks again).
  std::optional<kw::JSONValue> suspended;
  for (int attempt = 0; attempt < 30 && !suspended; ++attempt) {
    announce(true);
    suspended = kwtest::waitForLogEvent(log, "capture.suspended", 1000);
  }
  ASSERT_TRUE(suspended.has_value()) << "the screen saver's activation did not suspend capture";
  EXPECT_FALSE(kwtest::waitForLogEvent(log, "capture.resumed", 0).has_value());
  announce(false);
  EXPECT_TRUE(kwtest::waitForLogEvent(log, "capture.resumed", 30000).has_value())
      << "the screen saver's end did not release capture";
  sd_bus_flush_close_unref(saver);
}

TEST_F(Kelwick, ABoundProfileShowsTheCharacterInItsPanel) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  auto run = start({});
  std::optional<std::uint32_t> panel;
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return (panel = panelOf(run->pid())).has_value(); }, 60000));
  ASSERT_TRUE(server.x().waitUntilViewable(*panel, 10000));
  const auto states = server.x().atomProperty(*panel, "_NET_WM_STATE");
  const auto hasState = [&](const std::string& name) {
    return std::find(states.begin(), states.end(), name) != states.end();
  };
  EXPECT_TRUE(hasState("_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(hasState("_NET_WM_STATE_ABOVE"));

  const auto first = kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000);
  ASSERT_TRUE(first.has_value()) << "no character frame was painted";
  EXPECT_GT(first->number("durationMs", -1), 0);

  // The character's hair (orange) on the screen, inside the panel and
  // nowhere else on the desktop (the workbench's pages show pictures of
  // the character of their own).
  const XDisplay::Image screen = server.x().grab(server.x().root());
  const XDisplay::Geometry frame = server.x().geometry(*panel);
  const std::optional<std::uint32_t> workbench = normalWindowOf(run->pid());
  const std::optional<XDisplay::Geometry> pages =
      workbench ? std::optional(server.x().geometry(*workbench)) : std::nullopt;
  const auto within = [](const XDisplay::Geometry& g, int x, int y) {
    return x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height;
  };
  int inside = 0, outside = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const std::uint8_t* p = screen.at(x, y);
      if (!(p[0] > 180 && p[1] > 70 && p[1] < 170 && p[2] < 110)) continue;
      if (within(frame, x, y)) {
        inside += 1;
      } else if (!pages || !within(*pages, x, y)) {
        outside += 1;
      }
    }
  }
  EXPECT_GT(inside, 500);
  EXPECT_EQ(outside, 0);
}

// The names of the threads of process `pid`, with how many bear each.
std::map<std::string, int> threadsOf(pid_t pid) {
  std::map<std::string, int> names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string name = kw::testing::readFile(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    ++names[name];
  }
  return names;
}

std::string listed(const std::map<std::string, int>& threads) {
  std::ostringstream text;
  for (const auto& [name, count] : threads) text << name << " x" << count << "; ";
  return text.str();
}

// Once the character is on the screen and the start-up's work has ended,
// the program runs the threads "Who runs where" in docs/architecture.md
// lists, and no other: a new thread is named and documented there.
TEST_F(Kelwick, AtRestTheProgramRunsTheDocumentedThreads) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  auto run = start({});
  ASSERT_TRUE(kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000).has_value());
  // Names are cut to the 15 bytes the kernel keeps.
  std::map<std::string, int> documented = {
      {"kelwick", 1},  // the main thread: Qt's loop and the main executor
      {"kw-worker", static_cast<int>(std::max(2u, std::thread::hardware_concurrency()))},
      {"kw-x11", 1},
      {"kw-capture", 1},  // the screen capture's grabs
      {"kw-descriptors", 1},
      {"kw-http", 1},  // the bound profile's first requests started it
      {"kelwick.runtime", 1},
      {"kelwick.quiet.m", 1},
      {"kelwick.quiet.c", 1},
      {"vantrel.native.", 1},
      {"QQmlThread", 1},  // the QML engine's loader, for the workbench's QML
  };
  // Sleep and lock are heard from logind and the screen saver only where
  // there is a system or a session bus.
  if (std::filesystem::exists("/run/dbus/system_bus_socket") || std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    documented["kw-logind"] = 1;
  }
  // The libraries' own threads come with what the desktop offers (a session
  // bus, a settings daemon): at most one of each, none of ours among them.
  const std::set<std::string> libraries = {"QXcbEventQueue", "QDBusConnection", "gmain", "gdbus", "dconf worker"};
  const auto ours = [&](std::map<std::string, int> threads) {
    for (const std::string& name : libraries) {
      const auto found = threads.find(name);
      if (found != threads.end() && found->second == 1) threads.erase(found);
    }
    return threads;
  };
  std::map<std::string, int> threads;
  // Threads of the start-up (a keychain call's) end on their own; no event
  // tells of a thread's end, so the list is read again until it holds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ours(threads = threadsOf(run->pid())) != documented && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ours(threads), documented) << "running: " << listed(threads) << "\ndocumented: " << listed(documented);
}

TEST_F(Kelwick, AnUpperCaseDigestStopsTheStart) {
  const auto runtime = folder.path() / "runtime";
  std::filesystem::copy(KW_RUNTIME_DIR, runtime, std::filesystem::copy_options::recursive);
  const auto manifestFile = runtime / "resources" / "presentation.json";
  kw::JSONValue::Object manifest = kw::parseJSON(kw::testing::readFile(manifestFile)).dictionary();
  std::string digest = *manifest["modelManifestHash"].string();
  std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::toupper(c); });
  manifest["modelManifestHash"] = digest;
  std::filesystem::remove(manifestFile);
  kw::testing::writeFile(manifestFile, kw::writeJSON(kw::JSONValue(manifest)));

  auto run = start({}, runtime.string());
  const kw::JSONValue entry = compositionFailure(*run);
  EXPECT_EQ(entry.text("code", ""), "official_presentation_unavailable");
  EXPECT_EQ(entry.text("stage", ""), "composition");
  EXPECT_FALSE(entry.text("causeCode", "").empty());
}

// The store edition's start-up check runs only on a fresh profile of that
// edition: asked for on this one, it ends the start the way a failed
// composition does, and the cause says why.
TEST_F(Kelwick, AStartUpCheckOnAnotherProfileEndsTheStartAsACompositionFailure) {
  auto run = start({"--mas-startup-smoke"});
  EXPECT_EQ(compositionFailure(*run).text("causeCode", ""), "mas_smoke_requires_fresh_candidate_profile");
}

// A lock file nobody can trust stops every start before anything else
// runs, and only the user can remove it: the start says which file.
TEST_F(Kelwick, AnUnsafeLockFileStopsTheStartAndIsNamed) {
  std::filesystem::create_directories(profile);
  const auto lock = profile / "native.lock";
  kw::testing::writeFile(lock, "");
  std::filesystem::permissions(lock, std::filesystem::perms(0644));
  auto run = start({});
  std::vector<std::string> lines;
  const kw::JSONValue entry = compositionFailure(*run, &lines);
  EXPECT_EQ(entry.text("code", ""), "official_presentation_unavailable");
  EXPECT_EQ(entry.text("causeCode", ""), "unsafe_native_lock");
  const std::string named = lock.string() + " cannot be used as the profile's lock file";
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(named); }),
            lines.end());
}

}  // namespace
