#include <png.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "features/sensing/NativeCaptureSkipped.h"
#include "features/sensing/NativeOCRJob.h"
#include "features/sensing/NativeSystemCapture.h"
#include "platform/linux/X11ScreenCapture.h"
#include "platform/linux/X11WindowSource.h"
#include "support/base/Base64.h"
#include "support/documents/ClientData.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"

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
  explicit Desktop(bool compositor) : server_("1920x1080x24") {
    if (!compositor) return;
    compositor_ = std::make_unique<ProgramRun>(std::vector<std::string>{"xcompmgr"}, environment());
    // The compositor draws once it owns the screen's selection; a test that
    // went on before would capture a desktop without it.
    xcb_connection_t* c = xcb_connect(display().c_str(), nullptr);
    const char name[] = "_NET_WM_CM_S0";
    bool ready = false;
    for (int i = 0; i < 800 && !ready && !xcb_connection_has_error(c); ++i) {
      auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
      auto* owner = a ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr) : nullptr;
      ready = owner && owner->owner != XCB_WINDOW_NONE;
      std::free(a);
      std::free(owner);
      if (!ready) pause(25);
    }
    xcb_disconnect(c);
    if (!ready) throw std::runtime_error("xcompmgr did not start");
  }

  std::vector<std::string> environment() const { return {"DISPLAY=" + display()}; }
  const std::string& display() const { return server_.display(); }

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

  // Activation goes through the window manager, which may not have taken
  // the screen yet or may be slow under load: ask until the root names the
  // window active, so no capture runs with another (or no) foreground.
  void activate(std::uint32_t window) {
    const std::string id = std::to_string(window);
    for (int attempt = 0; attempt < 200; ++attempt) {
      xdotool({"windowactivate", "--sync", id});
      ProgramRun active(std::vector<std::string>{"xdotool", "getactivewindow"}, environment());
      const std::optional<std::string> line = active.line(5000);
      active.wait(5000);
      if (line == id) return;
      pause(50);
    }
    throw std::runtime_error("the window manager did not activate window " + id);
  }

 private:
  kwtest::XServer server_;
  std::unique_ptr<ProgramRun> compositor_;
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

// What the text recognition helper staged in the runtime folder reads in a
// capture, run as the program runs it: under the guardian beside it.
std::string recognize(const kw::JSONValue& frame) {
  const std::filesystem::path runtime = KW_RUNTIME_DIR;
  kw::testing::TemporaryFolder folder;
  NativeTesseractJob job(*kw::decodeBase64Strict(frame.text("imageBase64", "")),
                         kw::NativeHelperCommand{runtime / "bin" / "kelwick-ocr-helper",
                                                 {KW_TESSDATA_DIR, "eng"},
                                                 {{"OMP_THREAD_LIMIT", "1"}}},
                         runtime / "bin" / "kelwick-engine-guardian", folder.path());
  job.perform();
  auto outcome = job.result()->storedOutcome();
  if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
  return std::get<0>(outcome).text("fullText", "");
}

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
    // The region around the pointer holds the editor's lines from their
    // start and the hidden window beside them.
    desktop.xdotool({"mousemove", "800", "540"});
  }

  kw::JSONValue capture(const std::function<void()>& afterFirstRead = {}) {
    return NativeSystemCapture::capture(screen, windows, privacy, ::getpid(), afterFirstRead).description;
  }

  std::string skipCode(const std::function<void()>& afterFirstRead = {}) {
    try {
      capture(afterFirstRead);
    } catch (const NativeCaptureSkipped& skipped) {
      return skipped.code();
    }
    return "captured";
  }

  // A compositor draws a moment after the windows do, and a window manager
  // may still be placing a window: the capture of a screen that has come to
  // rest, two alike in a row, none skipped for a masked window that moved.
  kw::JSONValue settledCapture() {
    const auto attempt = [&]() -> std::optional<kw::JSONValue> {
      try {
        return capture();
      } catch (const NativeCaptureSkipped& skipped) {
        if (skipped.code() != "privacy_changed") throw;
        return std::nullopt;
      }
    };
    std::optional<kw::JSONValue> last = attempt();
    for (int i = 0; i < 40; ++i) {
      pause(50);
      std::optional<kw::JSONValue> next = attempt();
      if (next && next == last) return *next;
      last = std::move(next);
    }
    if (!last) throw std::runtime_error("the screen did not come to rest");
    return *last;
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
    const std::string text = recognize(frames[0]);
    EXPECT_NE(text.find("quick brown fox"), std::string::npos) << hidden.name << ": " << text;
    EXPECT_EQ(text.find("ZEBRA"), std::string::npos) << hidden.name << ": " << text;
    EXPECT_EQ(text.find("7391"), std::string::npos) << hidden.name << ": " << text;
  }
}

TEST_P(X11Capture, OwnWindowsAreHiddenButNotCounted) {
  auto [editor, editorID] = desktop.window("editor", "Editor", "notes.txt", editorColour, "The quick brown fox", 300,
                                           150, 600, 700);
  // A window of this very process, mapped over the middle of the region
  // where it asks to be, and on screen before the capture: openbox places
  // a window without a position of its own after it is mapped.
  xcb_connection_t* c = xcb_connect(desktop.display().c_str(), nullptr);
  xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t own = xcb_generate_id(c);
  const std::uint32_t values[] = {patternA, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, own, root->root, 850, 400, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    root->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  std::uint32_t hints[18] = {1 | 2 | 4 | 8, 850, 400, 400, 300};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  xcb_map_window(c, own);
  xcb_flush(c);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const bool exposed = (event->response_type & 0x7f) == XCB_EXPOSE;
    std::free(event);
    if (exposed) break;
  }
  desktop.activate(editorID);
  const kw::JSONValue frame = settledCapture();
  EXPECT_FALSE(frame.flag("privacyExcluded", true));
  EXPECT_FALSE(decode(*kw::decodeBase64Strict(frame.text("imageBase64", ""))).holds(patternA));

  // The frame keeps the PNG's pixels and tells where the window lies in
  // them: all painted over, frame and title bar included.
  const NativeCaptureFrame whole = NativeSystemCapture::capture(screen, windows, privacy, ::getpid());
  const Decoded png = decode(*kw::decodeBase64Strict(whole.description.text("imageBase64", "")));
  ASSERT_TRUE(whole.pixels);
  ASSERT_EQ(whole.pixels->width, png.width);
  ASSERT_EQ(whole.pixels->height, png.height);
  bool samePixels = true;
  for (std::int64_t y = 0; y < png.height; ++y) {
    for (std::int64_t x = 0; x < png.width; ++x) {
      const std::uint8_t* p = whole.pixels->view().pixel(x, y);
      const std::uint8_t* q = &png.rgb[static_cast<std::size_t>((y * png.width + x) * 3)];
      samePixels = samePixels && p[whole.pixels->blueFirst ? 2 : 0] == q[0] && p[1] == q[1] &&
                   p[whole.pixels->blueFirst ? 0 : 2] == q[2];
    }
  }
  EXPECT_TRUE(samePixels);
  ASSERT_EQ(whole.ownWindows.size(), 1u);
  const NativePixelRect area = whole.ownWindows[0];
  EXPECT_GE(area.width, 400);
  EXPECT_GE(area.height, 300);
  bool grey = true;
  for (std::int64_t y = area.y; y < area.y + area.height; ++y) {
    for (std::int64_t x = area.x; x < area.x + area.width; ++x) {
      const std::uint8_t* p = whole.pixels->view().pixel(x, y);
      grey = grey && p[0] == 0x80 && p[1] == 0x80 && p[2] == 0x80;
    }
  }
  EXPECT_TRUE(grey);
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

// Grabs share one segment while their size stays the same: pixels still
// held are never the ones the next grab writes into, and a grab of another
// size gets pixels of its own size.
TEST(X11ScreenCapture, HeldPixelsSurviveTheNextGrab) {
  kwtest::XServer server("320x200x24");
  kw::platform::X11ScreenCapture screen(server.display());
  const auto bytes = [](kw::platform::ScreenPixels& pixels) {
    const auto* data = pixels.data();
    return std::vector<std::uint8_t>(data, data + pixels.stride() * pixels.height());
  };
  const kw::platform::ScreenRequest whole{0, {0, 0, 320, 200}, 0, 0};
  auto first = screen.grab(whole, {});
  const std::vector<std::uint8_t> screenBytes = bytes(*first);
  std::memset(first->data(), 0x5a, screenBytes.size());
  auto second = screen.grab(whole, {});
  EXPECT_EQ(bytes(*second), screenBytes);
  EXPECT_EQ(bytes(*first), std::vector<std::uint8_t>(screenBytes.size(), 0x5a));
  first.reset();
  second.reset();

  std::uint8_t* used = screen.grab(whole, {})->data();
  std::memset(used, 0x5a, screenBytes.size());
  const kw::platform::ScreenRequest part{0, {10, 20, 100, 50}, 0, 0};
  auto smaller = screen.grab(part, {});
  ASSERT_EQ(smaller->width(), 100);
  ASSERT_EQ(smaller->height(), 50);
  ASSERT_EQ(smaller->stride(), 400);
  for (std::int64_t y = 0; y < 50; ++y) {
    EXPECT_EQ(std::memcmp(smaller->data() + y * 400, screenBytes.data() + (y + 20) * 1280 + 40, 400), 0) << y;
  }
  smaller.reset();
  EXPECT_EQ(bytes(*screen.grab(whole, {})), screenBytes);
}

INSTANTIATE_TEST_SUITE_P(Compositor, X11Capture, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "WithCompositor" : "WithoutCompositor");
                         });

}  // namespace
