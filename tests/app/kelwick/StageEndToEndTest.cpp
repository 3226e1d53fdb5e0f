// The character stage of the running program, end to end: the pointer and
// the keyboard come from xdotool on a display of the test's own, and the
// test reads the runtime logs, the fake backend's requests, the profile's
// files and the screen.
#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/features/voice/PrivatePulse.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using kw::XDisplay;
using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  return static_cast<int>(
      std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// A connection of the test's own for what XDisplay does not read: input
// shapes, override-redirect windows, and windows that record what reaches
// them.
class XProbe {
 public:
  explicit XProbe(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot connect to " + display);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection_, &xcb_shape_id);
    if (!shape || !shape->present) throw std::runtime_error("no shape extension");
  }
  ~XProbe() {
    for (std::uint32_t window : windows_) xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
  }
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  // A window over the whole screen that records presses and keys: a
  // desktop window stays below every other, an ordinary one takes the
  // focus.
  std::uint32_t createWindow(bool desktop) {
    const std::uint32_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {screen_->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS |
                                                              XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, screen_->width_in_pixels,
                      screen_->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (desktop) {
      const std::uint32_t type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                          &type);
    }
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    windows_.push_back(window);
    return window;
  }

  // Waits for an event of `type` (XCB_BUTTON_PRESS, XCB_KEY_PRESS) on
  // `window`; false when `timeoutMs` passes first.
  bool waitForEvent(std::uint32_t window, std::uint8_t type, int timeoutMs) {
    return waitFor([&](const xcb_generic_event_t* event) {
      if ((event->response_type & 0x7f) != type) return false;
      // Button and key events share their layout.
      return reinterpret_cast<const xcb_button_press_event_t*>(event)->event == window;
    }, [] { return false; }, timeoutMs);
  }

  // Whether the window takes presses: an empty input shape lets them all
  // through.
  bool takesInput(std::uint32_t window) {
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
        connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_INPUT), nullptr);
    const bool takes = reply != nullptr && xcb_shape_get_rectangles_rectangles_length(reply) > 0;
    std::free(reply);
    return takes;
  }

  // Waits until the window's input shape takes presses (or lets them all
  // through), looking again at each of the shape extension's notices. A
  // notice alone proves nothing: without a compositing manager the window's
  // outline changes with the character's every move.
  bool waitForInput(std::uint32_t window, bool takes, int timeoutMs) {
    xcb_shape_select_input(connection_, window, 1);
    xcb_flush(connection_);
    return waitFor([](const xcb_generic_event_t*) { return false; }, [&] { return takesInput(window) == takes; },
                   timeoutMs);
  }

  // The mapped top-level windows of process `pid` that the window manager
  // does not manage (popups).
  std::vector<std::uint32_t> popupsOf(pid_t pid) {
    std::vector<std::uint32_t> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      const bool candidate = attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
      if (candidate && cardinal(children[i], "_NET_WM_PID") == static_cast<std::uint32_t>(pid)) {
        found.push_back(children[i]);
      }
    }
    std::free(tree);
    return found;
  }

  // The process (by _NET_WM_PID) of the innermost shown window at a point
  // of the screen: the window a press there goes to.
  std::optional<std::uint32_t> ownerAt(int x, int y) {
    std::uint32_t window = screen_->root;
    for (;;) {
      xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
          connection_,
          xcb_translate_coordinates(connection_, screen_->root, window, static_cast<std::int16_t>(x),
                                    static_cast<std::int16_t>(y)),
          nullptr);
      const std::uint32_t child = reply ? reply->child : XCB_NONE;
      std::free(reply);
      if (child == XCB_NONE) break;
      window = child;
    }
    return window == screen_->root ? std::nullopt : cardinal(window, "_NET_WM_PID");
  }

  bool viewable(std::uint32_t window) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return shown;
  }

  // The window's title (_NET_WM_NAME).
  std::string title(std::uint32_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr);
    std::string value;
    if (reply) {
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
  }

  // Whether a client owns the selection `name` (a tray manager's).
  bool selectionOwned(const std::string& name) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom(name)), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
  }

  // Asks `ready` again every `periodMs` (and at each event of this
  // connection) until it holds; false when `timeoutMs` passes first. For
  // what no event announces, such as a window's first paint.
  bool poll(const std::function<bool()>& ready, int timeoutMs, int periodMs = 50) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (ready()) return true;
      const int left = millisecondsLeft(deadline);
      if (left <= 0) return false;
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
      pollfd events{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&events, 1, std::min(left, periodMs));
    }
  }

  // Waits until `ready` holds, asking again at each change of a window on
  // the root (a popup mapped or unmapped).
  bool waitOnRoot(const std::function<bool()>& ready, int timeoutMs) {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    return waitFor([](const xcb_generic_event_t*) { return false; }, ready, timeoutMs);
  }

 private:
  std::uint32_t atom(const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const std::uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
  }

  std::optional<std::uint32_t> cardinal(std::uint32_t window, const std::string& property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    if (reply && xcb_get_property_value_length(reply) >= 4) {
      value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return value;
  }

  // Reads events until one satisfies `match` or `ready` holds (asked first
  // and after each event); false when `timeoutMs` passes first.
  bool waitFor(const std::function<bool(const xcb_generic_event_t*)>& match, const std::function<bool()>& ready,
               int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (ready()) return true;
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const bool matched = match(event);
        std::free(event);
        if (matched) return true;
      }
      if (ready()) return true;
      const int left = millisecondsLeft(deadline);
      if (left <= 0 || xcb_connection_has_error(connection_)) return false;
      pollfd events{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&events, 1, left);
    }
  }

  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
  std::vector<std::uint32_t> windows_;
};

// A point on the root window.
struct Point {
  int x = 0, y = 0;
};

class Stage : public kwtest::KelwickEndToEnd {
 protected:
  // Binds the profile, starts the program and waits until the character
  // is painted in its panel.
  void launch(const std::vector<std::string>& variables = {}) {
    bound = std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, scenario().string());
    startBound(variables);
  }

  // The domain scenario with the user at the computer (the character
  // counts the user away otherwise, and then neither drags nor dozes), in
  // a file of the test's own.
  std::filesystem::path scenario() {
    const std::filesystem::path file = folder.path() / "scenario.json";
    kw::testing::writeFile(file, std::regex_replace(kw::testing::readFile(KW_DOMAIN_SCENARIO),
                                                    std::regex(R"re("absencePresence":\s*"away")re"),
                                                    R"("absencePresence": "active")"));
    return file;
  }

  // The same, with every settings read answering the full document: the
  // domain scenario's second answer turns proactive speech off, and a
  // refresh that reads it keeps the character silent.
  std::filesystem::path scenarioWithSteadySettings() {
    const std::filesystem::path file = scenario();
    kw::JSONValue::Object document = kw::tryParseJSON(kw::testing::readFile(file))->dictionary();
    kw::JSONValue::Object routes = document.at("routes").dictionary();
    routes.erase("v1/settings");
    document.insert_or_assign("routes", kw::JSONValue(std::move(routes)));
    kw::testing::writeFile(file, kw::writeJSON(kw::JSONValue(std::move(document))));
    return file;
  }

  void startBound(const std::vector<std::string>& variables = {}) {
    program = start({}, KW_RUNTIME_DIR, variables);
    std::optional<std::uint32_t> found;
    ASSERT_TRUE(server.x().waitOnDesktop([&] { return (found = panelOf(program->pid())).has_value(); }, 60000));
    panel = *found;
    ASSERT_TRUE(server.x().waitUntilViewable(panel, 20000));
    ASSERT_TRUE(kwtest::waitForLogEvent(debugLog(), "startup.first_frame", 60000).has_value())
        << "no character frame was painted";
  }

  std::filesystem::path debugLog() const { return profile / "logs" / "debug.log"; }
  std::filesystem::path petLog() const { return profile / "logs" / "pet.log"; }

  // The first entry of the character's log with this event and these
  // fields, waiting up to `timeoutMs`.
  std::optional<kw::JSONValue> waitForPetEntry(const std::string& event,
                                               const std::vector<std::pair<std::string, std::string>>& fields,
                                               int timeoutMs = 20000) {
    return kwtest::waitForLogEntry(
        petLog(),
        [&](const kw::JSONValue& entry) {
          if (entry.text("event", "") != event) return false;
          for (const auto& [name, value] : fields) {
            if (entry.text(name, "") != value) return false;
          }
          return true;
        },
        timeoutMs);
  }

  // The first request the fake backend received on `route` that `match`
  // accepts, waiting up to `timeoutMs` for it.
  std::optional<kw::fake::FakeRequest> waitForRequest(const std::string& route,
                                                      const std::function<bool(const kw::fake::FakeRequest&)>& match,
                                                      int timeoutMs = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const std::vector<kw::fake::FakeRequest> requests = bound->backend().requests();
      for (const kw::fake::FakeRequest& request : requests) {
        if (request.route == route && match(request)) return request;
      }
      const int left = millisecondsLeft(deadline);
      if (left <= 0) return std::nullopt;
      bound->backend().waitForRequests(requests.size() + 1, std::chrono::milliseconds(left));
    }
  }

  std::vector<kw::fake::FakeRequest> requestsOn(const std::string& route) {
    std::vector<kw::fake::FakeRequest> found;
    for (const kw::fake::FakeRequest& request : bound->backend().requests()) {
      if (request.route == route) found.push_back(request);
    }
    return found;
  }

  // A pixel of the character's hair (orange) on the screen, the one
  // nearest the middle of the hair: the character is drawn there.
  std::optional<Point> characterPixel() {
    const XDisplay::Image screen = server.x().grab(server.x().root());
    const XDisplay::Geometry frame = server.x().geometry(panel);
    const auto isHair = [&](int x, int y) {
      if (x < std::max(0, frame.x) || y < std::max(0, frame.y) || x >= std::min(screen.width, frame.x + frame.width) ||
          y >= std::min(screen.height, frame.y + frame.height)) {
        return false;
      }
      const std::uint8_t* p = screen.at(x, y);
      return p[0] > 180 && p[1] > 70 && p[1] < 170 && p[2] < 110;
    };
    std::vector<Point> hair;
    for (int y = std::max(0, frame.y); y < std::min(screen.height, frame.y + frame.height); ++y) {
      for (int x = std::max(0, frame.x); x < std::min(screen.width, frame.x + frame.width); ++x) {
        if (isHair(x, y)) hair.push_back({x, y});
      }
    }
    if (hair.size() < 100) return std::nullopt;
    double sumX = 0, sumY = 0;
    for (const Point& p : hair) sumX += p.x, sumY += p.y;
    const double midX = sumX / hair.size(), midY = sumY / hair.size();
    // Well inside the hair, so that the character's breathing and small
    // moves of the body keep the pixel under the pointer.
    constexpr int margin = 8;
    std::vector<Point> inner;
    for (const Point& p : hair) {
      if (isHair(p.x - margin, p.y) && isHair(p.x + margin, p.y) && isHair(p.x, p.y - margin) &&
          isHair(p.x, p.y + margin)) {
        inner.push_back(p);
      }
    }
    const std::vector<Point>& candidates = inner.empty() ? hair : inner;
    return *std::min_element(candidates.begin(), candidates.end(), [&](const Point& a, const Point& b) {
      return std::hypot(a.x - midX, a.y - midY) < std::hypot(b.x - midX, b.y - midY);
    });
  }

  // A pixel of the panel where nothing is drawn, in its top rows (the
  // controls sit at its bottom).
  std::optional<Point> transparentPixel() {
    const XDisplay::Image image = server.x().grab(panel);
    const XDisplay::Geometry frame = server.x().geometry(panel);
    if (!image.alpha) return std::nullopt;
    for (int y = 4; y < image.height / 4; ++y) {
      for (int x = 4; x < image.width - 4; ++x) {
        if (image.at(x, y)[3] == 0) return Point{frame.x + x, frame.y + y};
      }
    }
    return std::nullopt;
  }

  // Puts the pointer on `at` and waits until the panel takes presses
  // there (or lets them through).
  void pointAt(Point at, bool panelTakes) {
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)}));
    ASSERT_TRUE(probe.waitForInput(panel, panelTakes, 20000))
        << "the panel " << (panelTakes ? "does not take" : "still takes") << " presses at " << at.x << "," << at.y;
  }

  std::unique_ptr<kwtest::BoundProfile> bound;
  std::unique_ptr<kwtest::ProgramRun> program;
  std::uint32_t panel = 0;
  XProbe probe{server.display()};
};

// The pixels of `image` near the colour (r, g, b), within 14 per channel,
// at least `fromX` from its left, in rows that hold fewer than `widest`
// of them (leaving out wide areas of the colour, such as a button), and
// their middle.
struct Patch {
  int count = 0;
  Point middle;
};
Patch patchOf(const XDisplay::Image& image, int fromX, int r, int g, int b, int widest) {
  Patch patch;
  long sumX = 0, sumY = 0;
  for (int y = 0; y < image.height; ++y) {
    std::vector<int> row;
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.at(x, y);
      if (std::abs(p[0] - r) <= 14 && std::abs(p[1] - g) <= 14 && std::abs(p[2] - b) <= 14) row.push_back(x);
    }
    if (row.empty() || static_cast<int>(row.size()) >= widest) continue;
    for (const int x : row) {
      if (x < fromX) continue;
      ++patch.count;
      sumX += x;
      sumY += y;
    }
  }
  if (patch.count > 0) patch.middle = {static_cast<int>(sumX / patch.count), static_cast<int>(sumY / patch.count)};
  return patch;
}

// Whether `value` or a member at any depth has `key` set to `flag`.
bool holds(const kw::JSONValue& value, const std::string& key, bool flag) {
  const kw::JSONValue::Object* members = value.object();
  if (!members) return false;
  for (const auto& [name, member] : *members) {
    if (name == key && member.boolean() == std::optional<bool>(flag)) return true;
    if (holds(member, key, flag)) return true;
  }
  return false;
}

TEST_F(Stage, ADragMovesTheCharacterRemembersItsFrameAndReportsTheMoveAfterItSettles) {
  ASSERT_NO_FATAL_FAILURE(launch());
  // The character lives while the hand comes: a press that finds it moved
  // off the pointer for a moment goes to the desktop, and the hand tries
  // again, as a user would.
  std::optional<Point> grip;
  XDisplay::Geometry before;
  bool began = false;
  for (int attempt = 0; attempt < 3 && !began; ++attempt) {
    grip = characterPixel();
    ASSERT_TRUE(grip.has_value()) << "the character is not on the screen";
    before = server.x().geometry(panel);
    ASSERT_NO_FATAL_FAILURE(pointAt(*grip, true));

    // To the middle of the screen, in steps, as a hand drags.
    const Point target{640 - (before.x + before.width / 2 - grip->x), 400 - (before.y + before.height / 2 - grip->y)};
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 8; ++step) {
      const int x = grip->x + (target.x - grip->x) * step / 8;
      const int y = grip->y + (target.y - grip->y) * step / 8;
      ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}));
    }
    began = waitForPetEntry("pet.input", {{"kind", "drag"}, {"status", "on"}}, 5000).has_value();
    if (!began) {
      ASSERT_TRUE(xdotool({"mouseup", "1"}));
    }
  }
  ASSERT_TRUE(began) << "the drag did not begin";
  const auto released = Clock::now();
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(waitForPetEntry("pet.input", {{"kind", "drag"}, {"status", "off"}}).has_value())
      << "the drag did not end";

  const XDisplay::Geometry after = server.x().geometry(panel);
  EXPECT_GT(std::hypot(after.x - before.x, after.y - before.y), 200) << "the panel did not follow the pointer";

  // The frame file holds the new origin, bottom-left based.
  const std::filesystem::path file = profile / "native-client" / "native-window-state.json";
  std::optional<kw::JSONValue> stored;
  ASSERT_TRUE(kwtest::waitForFileChange(
      file,
      [&] {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) return false;
        stored = kw::tryParseJSON(kw::testing::readFile(file));
        return stored.has_value();
      },
      20000))
      << "no frame file";
  EXPECT_EQ(stored->number("version", 0), 1);
  const kw::JSONValue* frame = stored->find("frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_NEAR(frame->number("x", -1), after.x, 1);
  EXPECT_NEAR(frame->number("y", -1), 800 - after.y - after.height, 1);
  EXPECT_NEAR(frame->number("width", -1), after.width, 1);
  EXPECT_NEAR(frame->number("height", -1), after.height, 1);

  // The move is reported once the drag has settled for 3 seconds, with
  // where the character now stands.
  const auto moved = waitForRequest("v1/touch/moved", [](const kw::fake::FakeRequest&) { return true; });
  ASSERT_TRUE(moved.has_value()) << "no moved touch";
  EXPECT_GE(Clock::now() - released, std::chrono::milliseconds(2900));
  const kw::JSONValue body = kw::parseJSON(moved->body);
  const kw::JSONValue* destination = body.find("destination");
  ASSERT_NE(destination, nullptr) << moved->body;
  EXPECT_EQ(kw::writeJSON(*destination), R"({"kind":"center"})");
  EXPECT_TRUE(waitForPetEntry("pet.touch", {{"kind", "moved"}, {"status", "enqueued"}}).has_value());
}

TEST_F(Stage, AClickOnAnEmptyPixelReachesTheWindowBelowAndOneOnTheCharacterTouchesIt) {
  const std::uint32_t below = probe.createWindow(true);
  ASSERT_NO_FATAL_FAILURE(launch());
  const std::optional<Point> empty = transparentPixel();
  ASSERT_TRUE(empty.has_value()) << "the panel has no empty pixel";
  ASSERT_NO_FATAL_FAILURE(pointAt(*empty, false));
  ASSERT_TRUE(xdotool({"click", "1"}));
  EXPECT_TRUE(probe.waitForEvent(below, XCB_BUTTON_PRESS, 20000)) << "the press did not pass through the panel";

  const std::optional<Point> body = characterPixel();
  ASSERT_TRUE(body.has_value());
  ASSERT_NO_FATAL_FAILURE(pointAt(*body, true));
  ASSERT_TRUE(xdotool({"click", "1"}));
  EXPECT_TRUE(waitForPetEntry("pet.touch", {{"kind", "tap"}}).has_value()) << "the tap was not logged";
  EXPECT_FALSE(probe.waitForEvent(below, XCB_BUTTON_PRESS, 0)) << "the press on the character passed through";
}

TEST_F(Stage, ADoubleClickSummonsTheCharacter) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const std::optional<Point> body = characterPixel();
  ASSERT_TRUE(body.has_value());
  ASSERT_NO_FATAL_FAILURE(pointAt(*body, true));
  ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
  const auto summon = waitForRequest("v1/touch/summon", [](const kw::fake::FakeRequest&) { return true; });
  ASSERT_TRUE(summon.has_value()) << "no summon touch";
  const kw::JSONValue sent = kw::parseJSON(summon->body);
  EXPECT_EQ(sent.find("destination"), nullptr);
  EXPECT_TRUE(waitForPetEntry("pet.touch", {{"kind", "summon"}, {"status", "enqueued"}}).has_value());
  EXPECT_TRUE(requestsOn("v1/touch/moved").empty()) << "a double click is no drag";
}

TEST_F(Stage, WithTheIdleOverrideAtZeroTheCharacterDozesAndAKeyElsewhereWakesIt) {
  const std::uint32_t other = probe.createWindow(false);
  ASSERT_NO_FATAL_FAILURE(launch({"KELWICK_DOZE_IDLE_SECONDS=0"}));
  const auto dozed = waitForPetEntry("pet.doze", {{"status", "start"}, {"reason", "override"}});
  ASSERT_TRUE(dozed.has_value()) << "the character did not doze";
  EXPECT_EQ(dozed->number("durationMs", -1), 0) << "the override is the threshold";

  // An activation is no input: the doze goes on until the key.
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(other)}));
  ASSERT_TRUE(xdotool({"key", "a"}));
  EXPECT_TRUE(probe.waitForEvent(other, XCB_KEY_PRESS, 10000)) << "the key went elsewhere";
  EXPECT_TRUE(waitForPetEntry("pet.doze", {{"status", "end"}, {"reason", "input"}}).has_value())
      << "the key did not wake the character";
}

TEST_F(Stage, TheTrayIconOpensTheQuickPanelWhoseSwitchHidesTheCharacterOnceTheSettingsHoldIt) {
  // An XEmbed tray host at the top right, as wide as its icons.
  auto tray = run({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                   "--SetDockType", "true", "--SetPartialStrut", "false", "--transparent", "false"});
  std::optional<std::uint32_t> host;
  ASSERT_TRUE(server.x().waitOnDesktop(
      [&] {
        for (const std::uint32_t window : server.x().cardinalProperty(server.x().root(), "_NET_CLIENT_LIST")) {
          const auto owner = server.x().cardinalProperty(window, "_NET_WM_PID");
          if (!owner.empty() && owner[0] == static_cast<std::uint32_t>(tray->pid())) host = window;
        }
        return host.has_value() && probe.selectionOwned("_NET_SYSTEM_TRAY_S0");
      },
      20000))
      << "trayer did not start";
  ASSERT_NO_FATAL_FAILURE(launch());
  // The startup ends, once connected, by opening the workbench; showing an
  // ordinary window closes any popup that is open, the quick panel too. The
  // panel is opened after that.
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return normalWindowOf(program->pid()).has_value(); }, 60000))
      << "the workbench did not open at startup";

  // The icon, once embedded, widens the host; it is the host's only one.
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return server.x().geometry(*host).width >= 16; }, 20000));
  std::vector<std::uint32_t> popups;
  const auto panelOpen = [&] { return !(popups = probe.popupsOf(program->pid())).empty(); };
  const XDisplay::Geometry icon = server.x().geometry(*host);
  const int iconX = icon.x + icon.width / 2, iconY = icon.y + icon.height / 2;
  // A click toggles the panel, so there is one, once the icon is shown
  // where the click lands.
  ASSERT_TRUE(probe.poll([&] { return probe.ownerAt(iconX, iconY) == static_cast<std::uint32_t>(program->pid()); },
                         20000))
      << "the tray icon is not shown in the tray";
  ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(iconX), std::to_string(iconY), "click", "1"}));
  ASSERT_TRUE(probe.waitOnRoot(panelOpen, 20000)) << "the tray icon did not open the quick panel";
  const std::uint32_t quickPanel = popups.front();

  // The visibility switch is the one switch on (a teal track at the right
  // edge) while the settings do not record: it turns on once the panel
  // knows the backend is connected.
  Patch knob;
  ASSERT_TRUE(probe.poll(
      [&] {
        const XDisplay::Image image = server.x().grab(quickPanel);
        return (knob = patchOf(image, image.width - 50, 82, 138, 122, 40)).count > 100;
      },
      20000))
      << "no switch is on in the quick panel";
  const XDisplay::Geometry frame = server.x().geometry(quickPanel);
  ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(frame.x + knob.middle.x),
                       std::to_string(frame.y + knob.middle.y), "click", "1"}));

  // The switch is a preference of this device: the character goes once
  // the store's settings hold it.
  const std::filesystem::path preferences = profile / "native-client" / "preferences.json";
  EXPECT_TRUE(server.x().waitOnDesktop([&] { return !probe.viewable(panel); }, 20000))
      << "the character stayed on the desktop";
  std::optional<kw::JSONValue> stored;
  EXPECT_TRUE(kwtest::waitForFileChange(
      preferences,
      [&] {
        stored = kw::tryParseJSON(kw::testing::readFile(preferences));
        return stored && holds(*stored, "brannockVisible", false);
      },
      20000))
      << "the preference was not stored";
  for (const kw::fake::FakeRequest& request : requestsOn("v1/settings")) {
    EXPECT_EQ(request.method, "GET") << "the device's preference reached the backend: " << request.body;
  }
}

// The notice is spoken as well as typed: on a sound server of the test's
// own, the system voice's sound reaches the null sink.
TEST_F(Stage, TheForegroundNoticeIsHeardOnTheSoundServer) {
  std::filesystem::create_directories(folder.path() / "pulse");
  kw::voicetesting::PrivatePulseDaemon pulse(folder.path() / "pulse");
  ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
  ASSERT_TRUE(pulse.startRecording());
  bound = std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, scenarioWithSteadySettings().string());
  bound->backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  bound->backend().withActivity([](kw::fake::FakeActivityPlane& activity) { activity.captureEnabled = true; });
  std::filesystem::create_directories(profile / "native-client");
  kw::testing::writeFile(profile / "native-client" / "preferences.json",
                         R"({"debug": {"activitySamplingEnabled": true}})");
  ASSERT_NO_FATAL_FAILURE(startBound({"PULSE_SERVER=" + pulse.server()}));
  // Speech runs at about a tenth of full scale; the sink hears silence
  // until the notice comes with the next half-minute check.
  EXPECT_TRUE(kw::voicetesting::within(std::chrono::seconds(90), [&] { return pulse.loudestRecorded() > 0.02; }))
      << "the loudest tenth of a second reached " << pulse.loudestRecorded();
  EXPECT_TRUE(std::filesystem::exists(profile / "native-client" / "foreground-notice.json"));
  if (::testing::Test::HasFailure()) {
    for (const std::string& line : drain(*program)) std::cerr << "kelwick: " << line << "\n";
    std::cerr << kw::testing::readFile(debugLog()) << "\n";
  }
}

TEST_F(Stage, TheForegroundNoticeTypesIntoTheBubbleAndOpensTheSettings) {
  // The notice is due: this device records activity (a preference of its
  // own, which holds only while the account consents to capture) and
  // onboarding is complete.
  bound = std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, scenarioWithSteadySettings().string());
  bound->backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  bound->backend().withActivity([](kw::fake::FakeActivityPlane& activity) { activity.captureEnabled = true; });
  std::filesystem::create_directories(profile / "native-client");
  kw::testing::writeFile(profile / "native-client" / "preferences.json",
                         R"({"debug": {"activitySamplingEnabled": true}})");
  ASSERT_NO_FATAL_FAILURE(startBound());

  // The notice comes with the next half-minute check: the character types
  // it into the bubble above it, dark words on light paper.
  const auto countWords = [&](std::uint32_t window, int& light, int& dark) {
    const XDisplay::Image words = server.x().grab(window);
    light = dark = 0;
    for (int y = 0; y < words.height; ++y) {
      for (int x = 0; x < words.width; ++x) {
        const std::uint8_t* p = words.at(x, y);
        if (p[3] < 200) continue;
        const int sum = p[0] + p[1] + p[2];
        if (sum > 600) {
          ++light;
        } else if (sum < 250) {
          ++dark;
        }
      }
    }
  };
  std::optional<std::uint32_t> bubble;
  ASSERT_TRUE(server.x().waitOnDesktop(
      [&] {
        for (const std::uint32_t window : server.x().cardinalProperty(server.x().root(), "_NET_CLIENT_LIST")) {
          const auto owner = server.x().cardinalProperty(window, "_NET_WM_PID");
          if (owner.empty() || owner[0] != static_cast<std::uint32_t>(program->pid()) || window == panel) continue;
          const auto types = server.x().atomProperty(window, "_NET_WM_WINDOW_TYPE");
          if (types.empty() || types.front() == "_NET_WM_WINDOW_TYPE_NORMAL" || !probe.viewable(window)) continue;
          int light = 0, dark = 0;
          countWords(window, light, dark);
          if (light > 2000 && dark > 100) bubble = window;
        }
        return bubble.has_value();
      },
      60000))
      << "no bubble with words";
  const auto notice = kw::tryParseJSON(kw::testing::readFile(profile / "native-client" / "foreground-notice.json"));
  ASSERT_TRUE(notice.has_value()) << "the notice was not marked shown";
  const XDisplay::Geometry bubbleFrame = server.x().geometry(*bubble);
  const std::optional<Point> hair = characterPixel();
  ASSERT_TRUE(hair.has_value());
  EXPECT_LT(bubbleFrame.y + bubbleFrame.height / 2, hair->y) << "the bubble is not above the character";
  EXPECT_LT(std::abs(bubbleFrame.x + bubbleFrame.width / 2 - hair->x), 120);

  // Once the line has played, the settings open: the ordinary window not
  // titled as the workbench.
  std::optional<std::uint32_t> settingsWindow;
  ASSERT_TRUE(server.x().waitOnDesktop(
      [&] {
        for (const std::uint32_t window : server.x().cardinalProperty(server.x().root(), "_NET_CLIENT_LIST")) {
          const auto owner = server.x().cardinalProperty(window, "_NET_WM_PID");
          if (owner.empty() || owner[0] != static_cast<std::uint32_t>(program->pid())) continue;
          const auto types = server.x().atomProperty(window, "_NET_WM_WINDOW_TYPE");
          if (types.empty() || types.front() != "_NET_WM_WINDOW_TYPE_NORMAL") continue;
          if (probe.title(window) != "Kelwick" && probe.viewable(window)) settingsWindow = window;
        }
        return settingsWindow.has_value();
      },
      60000))
      << "the settings did not open";
  EXPECT_TRUE(server.x().waitUntilViewable(*settingsWindow, 20000));
}

}  // namespace
