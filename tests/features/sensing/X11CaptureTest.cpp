#include <png.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "features/sensing/NativeCaptureSkipped.h"
#include "features/sensing/NativeSystemCapture.h"
#include "platform/linux/X11ScreenCapture.h"
#include "platform/linux/X11WindowSource.h"
#include "support/base/Base64.h"
#include "support/documents/ClientData.h"
#include "tests/tools/petview/ProgramRun.h"

namespace {

using kwtest::ProgramRun;

constexpr std::uint32_t patternA = 0xd01020;  // red
constexpr std::uint32_t patternB = 0x10c040;  // green
constexpr std::uint32_t editorColour = 0xf4f4ec;

// Waits on the display server or a program of the system, never on ours.
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A 1920 × 1080 display of the test's own with openbox, and xcompmgr
// compositing it when asked.
class Desktop {
 public:
  explicit Desktop(bool compositor) {
    server_ = std::make_unique<ProgramRun>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    const std::optional<std::string> number = server_->line(20000);
    if (!number) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + *number;
    windowManager_ = std::make_unique<ProgramRun>(
        std::vector<std::string>{"openbox", "--startup", "echo openbox-ready"}, environment());
    for (;;) {
      const std::optional<std::string> line = windowManager_->line(20000);
      if (!line) throw std::runtime_error("openbox did not start");
      if (*line == "openbox-ready") break;
    }
    if (compositor) {
      compositor_ = std::make_unique<ProgramRun>(std::vector<std::string>{"xcompmgr"}, environment());
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      const char name[] = "_NET_WM_CM_S0";
      for (int i = 0; i < 200; ++i) {
        auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr);
        const bool ready = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(a);
        std::free(owner);
        if (ready) break;
        pause(25);
      }
      xcb_disconnect(c);
    }
  }

  std::vector<std::string> environment() const { return {"DISPLAY=" + display_}; }
  const std::string& display() const { return display_; }

  // A window of another program; its id once it is on screen.
  std::pair<std::unique_ptr<ProgramRun>, std::uint32_t> window(const std::string& instance, const std::string& wmClass,
                                                               const std::string& title, std::uint32_t colour,
                                                               const std::string& text, int x, int y, int width,
                                                               int height) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", colour);
    auto run = std::make_unique<ProgramRun>(
        std::vector<std::string>{KW_CAPTURE_TEST_WINDOW, instance, wmClass, title, hex, text, std::to_string(x),
                                 std::to_string(y), std::to_string(width), std::to_string(height)},
        environment());
    const std::optional<std::string> line = run->line(20000);
    if (!line || line->rfind("ready ", 0) != 0) throw std::runtime_error("test window did not appear");
    return {std::move(run), static_cast<std::uint32_t>(std::stoul(line->substr(6)))};
  }

  void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProgramRun run(all, environment());
    run.wait(20000);
  }

  void activate(std::uint32_t window) { xdotool({"windowactivate", "--sync", std::to_string(window)}); }

 private:
  std::unique_ptr<ProgramRun> server_, windowManager_, compositor_;
  std::string display_;
};

struct Decoded {
  std::int64_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  bool holds(std::uint32_t colour) const {
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      if (rgb[i] == (colour >> 16 & 0xff) && rgb[i + 1] == (colour >> 8 & 0xff) && rgb[i + 2] == (colour & 0xff)) {
        return true;
      }
    }
    return false;
  }
};

Decoded decode(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGB;
  Decoded out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr));
  return out;
}

class X11Capture : public testing::TestWithParam<bool> {
 protected:
  X11Capture()
      : desktop(GetParam()),
        windows(desktop.display()),
        screen(desktop.display()),
        privacy({}, kw::ClientData::capturePrivacy()) {
    desktop.xdotool({"mousemove", "960", "540"});
  }

  kw::JSONValue capture(const std::function<void()>& afterFirstRead = {}) {
    return NativeSystemCapture::capture(screen, windows, privacy, ::getpid(), afterFirstRead);
  }

  std::string skipCode(const std::function<void()>& afterFirstRead = {}) {
    try {
      capture(afterFirstRead);
    } catch (const NativeCaptureSkipped& skipped) {
      return skipped.code();
    }
    return "captured";
  }

  // A compositor draws a moment after the windows do: the capture of a
  // screen that has come to rest.
  kw::JSONValue settledCapture() {
    kw::JSONValue last = capture();
    for (int i = 0; i < 40; ++i) {
      pause(50);
      kw::JSONValue next = capture();
      if (next == last) return next;
      last = std::move(next);
    }
    return last;
  }

  Desktop desktop;
  kw::platform::X11WindowSource windows;
  kw::platform::X11ScreenCapture screen;
  NativeCapturePrivacy privacy;
};

TEST_P(X11Capture, HiddenWindowsLeaveNoTrace) {
  EXPECT_EQ(skipCode(), "no_foreground_window");
  auto [editor, editorID] = desktop.window("editor", "Editor", "notes.txt", editorColour, "The quick brown fox jumps",
                                           300, 150, 600, 700);
  desktop.activate(editorID);

  struct Hidden {
    const char* name;
    std::string instance, wmClass, title;
    bool othersProgram;
  };
  const Hidden cases[] = {
      {"excluded application", "keepassxc", "KeePassXC", "Passwords.kdbx", true},
      {"private window", "navigator", "firefox", "Mozilla Firefox — Private Browsing", true},
  };
  for (const Hidden& hidden : cases) {
    std::vector<kw::JSONValue> frames;
    for (const std::uint32_t colour : {patternA, patternB}) {
      auto [secret, secretID] =
          desktop.window(hidden.instance, hidden.wmClass, hidden.title, colour, "ZEBRA7391", 850, 400, 400, 300);
      desktop.activate(editorID);
      frames.push_back(settledCapture());
      const kw::JSONValue& frame = frames.back();
      EXPECT_EQ(frame.flag("privacyExcluded", false), hidden.othersProgram) << hidden.name;
      const Decoded pixels = decode(*kw::decodeBase64Strict(frame.text("imageBase64", "")));
      EXPECT_FALSE(pixels.holds(patternA)) << hidden.name;
      EXPECT_FALSE(pixels.holds(patternB)) << hidden.name;
      EXPECT_TRUE(pixels.holds(editorColour)) << hidden.name;
      EXPECT_LE(frame.number("width", 0), 1000);
      EXPECT_LE(frame.number("height", 0), 750);
      // While it is in front, nothing is captured at all.
      desktop.activate(secretID);
      EXPECT_EQ(skipCode(), hidden.title.find("Private") != std::string::npos ? "private_window"
                                                                               : "excluded_application")
          << hidden.name;
      desktop.activate(editorID);
    }
    EXPECT_EQ(frames[0].text("imageBase64", "a"), frames[1].text("imageBase64", "b")) << hidden.name;
    EXPECT_EQ(frames[0].text("visualHash", "a"), frames[1].text("visualHash", "b")) << hidden.name;
    EXPECT_EQ(frames[0].text("displayHash", "a"), frames[1].text("displayHash", "b")) << hidden.name;
  }
}

TEST_P(X11Capture, OwnWindowsAreHiddenButNotCounted) {
  auto [editor, editorID] = desktop.window("editor", "Editor", "notes.txt", editorColour, "The quick brown fox", 300,
                                           150, 600, 700);
  // A window of this very process, mapped over the middle of the region.
  xcb_connection_t* c = xcb_connect(desktop.display().c_str(), nullptr);
  xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t own = xcb_generate_id(c);
  const std::uint32_t values[] = {patternA};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, own, root->root, 850, 400, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    root->root_visual, XCB_CW_BACK_PIXEL, values);
  xcb_map_window(c, own);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  desktop.activate(editorID);
  const kw::JSONValue frame = settledCapture();
  EXPECT_FALSE(frame.flag("privacyExcluded", true));
  EXPECT_FALSE(decode(*kw::decodeBase64Strict(frame.text("imageBase64", ""))).holds(patternA));
  xcb_disconnect(c);
}

TEST_P(X11Capture, AHiddenWindowMappedDuringTheCaptureSkipsIt) {
  auto [editor, editorID] = desktop.window("editor", "Editor", "notes.txt", editorColour, "text", 480, 200, 460, 500);
  desktop.activate(editorID);
  std::unique_ptr<ProgramRun> late;
  EXPECT_EQ(skipCode([&] {
              late = desktop.window("keepassxc", "KeePassXC", "db", patternA, "ZEBRA7391", 1000, 300, 400, 300).first;
            }),
            "privacy_changed");
}

INSTANTIATE_TEST_SUITE_P(Compositor, X11Capture, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "WithCompositor" : "WithoutCompositor");
                         });

}  // namespace
