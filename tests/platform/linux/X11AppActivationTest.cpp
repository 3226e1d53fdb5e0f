#include "platform/linux/X11AppActivation.h"

#include <signal.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/ui/pet/TestWindow.h"
#include "tests/ui/pet/XServer.h"

namespace {

namespace fs = std::filesystem;
using kw::platform::X11AppActivation;

// The desktop entries the tests add, in a data folder of the process's own
// (GIO reads the XDG folders once, at its first look). The system's folders
// stay: openbox, which the display starts with this environment, needs them.
struct Entries {
  fs::path root;
  fs::path pidFile;

  Entries() {
    std::string pattern = (fs::temp_directory_path() / "kw-activation-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root = pattern;
    pidFile = root / "app.pid";
    const fs::path applications = root / "data" / "applications";
    fs::create_directories(applications);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    write(applications / "kw-activation-app.desktop",
          "Exec=" KW_ACTIVATION_TEST_APP " " + pidFile.string() + " kwapp KwActivationApp\n"
          "StartupWMClass=KwActivationApp\n");
    write(applications / "org.example.KwTest.desktop", "Exec=/bin/false\nStartupWMClass=KwTest\n");
    write(applications / "kitty.desktop", "Exec=/bin/false\n");
  }
  ~Entries() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  static void write(const fs::path& path, const std::string& lines) {
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << path.stem().string() << "\n" << lines;
  }

  // The launched application's process id, once its window is up.
  std::optional<pid_t> launchedPID() const {
    std::ifstream in(pidFile);
    long pid = 0;
    if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
    return std::nullopt;
  }
};

const Entries& entries() {
  static const Entries installed;
  return installed;
}

// Sets 8-bit properties of other clients' windows, each done on the
// server before the call returns.
class PropertySetter {
 public:
  explicit PropertySetter(const std::string& display) : xcb_(xcb_connect(display.c_str(), nullptr)) {}
  ~PropertySetter() { xcb_disconnect(xcb_); }
  PropertySetter(const PropertySetter&) = delete;
  PropertySetter& operator=(const PropertySetter&) = delete;

  void set(std::uint32_t window, const char* name, const char* type, const std::string& value) {
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window, atom(name), atom(type), 8,
                        static_cast<std::uint32_t>(value.size()), value.data());
    std::free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr));
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(xcb_, xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
  }
  xcb_connection_t* xcb_;
};

TEST(X11AppActivation, ResolvesAWindowsDesktopIDFromItsOwnWordThenFromTheEntries) {
  entries();
  kwtest::XServer server;
  kwtest::TestWindow window(server.display(), {});
  PropertySetter setter(server.display());
  X11AppActivation activation(server.display());
  ASSERT_TRUE(activation.connected());

  struct Case {
    const char* name;
    std::string wmClass;
    std::optional<std::string> gtk, kde;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"StartupWMClass of an entry", std::string("kwtest\0KwTest\0", 14), {}, {}, "org.example.KwTest.desktop"},
      {"an entry named after the class", std::string("kitty\0kitty\0", 12), {}, {}, "kitty.desktop"},
      {"no entry for the class", std::string("other\0Other\0", 12), {}, {}, std::nullopt},
      {"GTK's application id first", std::string("kwtest\0KwTest\0", 14), "org.example.Gtk", {}, "org.example.Gtk.desktop"},
      {"KDE's desktop file", std::string("other\0Other\0", 12), {}, "org.kde.konsole", "org.kde.konsole.desktop"},
      {"a name with its suffix", std::string("other\0Other\0", 12), {}, "org.kde.konsole.desktop", "org.kde.konsole.desktop"},
  };
  for (const auto& c : cases) {
    // Properties are replaced, never removed: set each case's anew.
    setter.set(window.id(), "WM_CLASS", "STRING", c.wmClass);
    setter.set(window.id(), "_GTK_APPLICATION_ID", "UTF8_STRING", c.gtk.value_or(""));
    setter.set(window.id(), "_KDE_NET_WM_DESKTOP_FILE", "UTF8_STRING", c.kde.value_or(""));
    EXPECT_EQ(activation.desktopID(window.id()), c.id) << c.name;
  }
  EXPECT_FALSE(activation.desktopID(0));
}

TEST(X11AppActivation, LaunchesAnEntryAndActivatesItsWindowAgain) {
  const Entries& installed = entries();
  kwtest::XServer server;
  X11AppActivation activation(server.display());
  const std::string app = "kw-activation-app.desktop";

  EXPECT_FALSE(activation.activate(app)) << "nothing of it runs yet";
  EXPECT_FALSE(activation.launch("org.example.Missing.desktop"));
  ASSERT_TRUE(activation.launch(app));
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return activation.frontmostDesktopID() == app; }, 20000))
      << "the launched application's window comes up in front";
  const std::optional<pid_t> pid = installed.launchedPID();
  ASSERT_TRUE(pid);

  {
    kwtest::TestWindow other(server.display(), {.x = 150, .y = 100});
    ASSERT_TRUE(server.x().waitOnDesktop(
        [&] { return activation.frontmostDesktopID() == std::optional<std::string>("org.example.KwTest.desktop"); },
        20000));
    EXPECT_TRUE(activation.activate(app));
    EXPECT_TRUE(server.x().waitOnDesktop([&] { return activation.frontmostDesktopID() == app; }, 20000))
        << "the application's window is active again";
    EXPECT_FALSE(activation.activate("org.example.Missing.desktop"));
  }
  ::kill(*pid, SIGTERM);
}

}  // namespace
