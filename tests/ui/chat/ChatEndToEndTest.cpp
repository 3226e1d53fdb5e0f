// The chat page in the kelwick program itself, on a display of the test's
// own inside a private D-Bus session, over the demo backend's conversation:
// what the window shows is read from the program's UI probe file, the
// pointer and the keys come from xdotool, what reached the backend from the
// fake backend's log, and the conversation grows through the fake's control
// route as a test script would grow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/design/BrannockTokens.h"
#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

// The page reads the newest page again every ten seconds; a wait for what
// one read brings allows that tick and a little more.
constexpr int kOneTickMs = 13000;

using Rect = kwtest::ProbeRect;

class ChatEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  void SetUp() override {
    bound = std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
    bound->withoutDeliveries();
    ASSERT_NO_FATAL_FAILURE(startWorkbench(program));
    const auto tab = probed("native-tab-brannock");
    ASSERT_TRUE(tab.has_value()) << "the shell did not show: " << kw::testing::readFile(probe);
    ASSERT_TRUE(click(*tab));
    ASSERT_TRUE(probed("native-brannock").has_value()) << "the chat page did not show";
  }

  static constexpr const char* kRowPrefix = "native-chat-row:";
  // The timeline rows' ids, top to bottom.
  static std::vector<std::string> rowIDs(const std::vector<kw::JSONValue>& items) {
    std::vector<std::string> ids;
    for (const kw::JSONValue& item : items) {
      const std::string name = item.text("objectName", "");
      if (name.starts_with(kRowPrefix)) ids.push_back(name.substr(std::string(kRowPrefix).size()));
    }
    return ids;
  }
  // Whether the row of timeline id `id` is listed inside the log's
  // viewport.
  static bool rowInView(const std::vector<kw::JSONValue>& items, const std::string& id) {
    const kw::JSONValue* log = named(items, "native-chat-log");
    const kw::JSONValue* row = named(items, kRowPrefix + id);
    return log != nullptr && row != nullptr && Rect::of(*row).inside(Rect::of(*log));
  }

  bool click(const kw::JSONValue& item, const std::string& button = "1") {
    const Rect rect = Rect::of(item);
    return xdotool({"mousemove", std::to_string(rect.centreX()), std::to_string(rect.centreY()), "click", button});
  }
  // Drags the log's scroll bar to its top: the oldest rows and the
  // load-earlier button come into view.
  bool scrollToTop() {
    const auto log = probed("native-chat-log");
    if (!log) return false;
    const Rect rect = Rect::of(*log);
    const std::string x = std::to_string(rect.x + rect.width - 4);
    return xdotool({"mousemove", x, std::to_string(rect.y + rect.height - 6), "mousedown", "1"}) &&
           xdotool({"mousemove", x, std::to_string(rect.y + rect.height / 2)}) &&
           xdotool({"mousemove", x, std::to_string(rect.y - 400)}) && xdotool({"mouseup", "1"});
  }
  // Turns the wheel over the log `notches` times towards older messages
  // (button 4) or newer ones (button 5).
  bool wheel(int notches, const std::string& button = "4") {
    const auto log = probed("native-chat-log");
    if (!log) return false;
    const Rect rect = Rect::of(*log);
    return xdotool({"mousemove", std::to_string(rect.centreX()), std::to_string(rect.centreY()), "click", "--repeat",
                    std::to_string(notches), "--delay", "20", button});
  }
  bool scrollUp(int notches) { return wheel(notches); }
  // Whether the log shows its end: the spacer after the last row.
  static bool atEnd(const std::vector<kw::JSONValue>& items) {
    const kw::JSONValue* log = named(items, "native-chat-log");
    const kw::JSONValue* end = named(items, "latest");
    return log != nullptr && end != nullptr && Rect::of(*end).inside(Rect::of(*log));
  }
  // Whether the content's end (the spacer and the page margin below it)
  // lies within 2 px of the log's bottom edge: the log counts as at its end.
  static bool contentEndsAtBottom(const std::vector<kw::JSONValue>& items) {
    const kw::JSONValue* log = named(items, "native-chat-log");
    const kw::JSONValue* end = named(items, "latest");
    if (log == nullptr || end == nullptr) return false;
    const Rect viewport = Rect::of(*log), spacer = Rect::of(*end);
    const double contentEnd = spacer.y + spacer.height + kw::BrannockSpace::page();
    return std::abs(contentEnd - (viewport.y + viewport.height)) <= 2;
  }
  // Brings the log to its end with the wheel, as the user would.
  void wheelToEnd() {
    ASSERT_TRUE(wheel(10, "5"));
    ASSERT_TRUE(probeShows(atEnd).has_value()) << "the wheel did not reach the end:\n" << kw::testing::readFile(probe);
  }

  // A POST to a control route of the fake backend, as a script would send
  // it; the answer's body.
  std::optional<kw::JSONValue> control(const std::string& route, const std::string& body) {
    auto curl = run({"curl", "-sS", "--fail-with-body", "-w", "\\n", "-X", "POST", "-H", "Content-Type: application/json", "--data",
                     body, bound->backend().origin() + route});
    std::string answer;
    while (auto line = curl->line(10000)) answer += *line;
    if (curl->wait(10000) != 0) {
      ADD_FAILURE() << route << " refused " << body << ": " << answer;
      return std::nullopt;
    }
    return kw::tryParseJSON(answer);
  }
  // Appends a message through the control route; its timeline id.
  std::string appendMessage(const std::string& role, const std::string& content) {
    const auto state =
        control("/_fake/chat/timeline", kw::writeJSON(kw::JSONValue::object(
                                            {{"item", kw::JSONValue::object(
                                                          {{"kind", "message"},
                                                           {"message", kw::JSONValue::object(
                                                                           {{"role", role}, {"content", content}})}})}})));
    if (!state) return {};
    const kw::JSONValue* item = state->find("item");
    const kw::JSONValue* message = item ? item->find("message") : nullptr;
    return message ? "message:" + message->text("id", "") : std::string();
  }

  // Turns the wheel over the list `list` until the button `button` at its
  // end lies inside it, then presses the button until `done` holds.
  bool pressAtListEnd(const std::string& list, const std::string& button, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      const auto shown = probed(list);
      if (!shown) return false;
      const Rect area = Rect::of(*shown);
      const auto found = probed(button, {}, 1000);
      if (!found || !Rect::of(*found).inside(area)) {
        if (!xdotool({"mousemove", std::to_string(area.centreX()), std::to_string(area.centreY()), "click", "--repeat",
                      "10", "5"})) {
          return false;
        }
        continue;
      }
      if (!click(*found)) return false;
      if (probeShows([&](const auto&) { return done(); }, 3000).has_value()) return true;
    }
    return false;
  }

  // The timeline reads the program sent, in order.
  std::vector<kw::fake::FakeRequest> timelineReads() {
    std::vector<kw::fake::FakeRequest> reads;
    for (const kw::fake::FakeRequest& request : bound->backend().requests()) {
      if (request.method == "GET" && request.route == "v1/chat/timeline") reads.push_back(request);
    }
    return reads;
  }
  std::string readList() {
    std::string list;
    for (const auto& request : timelineReads()) list += request.query + " " + std::to_string(request.status) + "\n";
    return list;
  }

  // The id of the newest item the fake holds.
  std::string newestID() {
    const std::vector<kw::JSONValue> items = bound->backend().chatTimeline().items();
    if (items.empty()) return {};
    const kw::JSONValue* message = items.back().find("message");
    return message ? "message:" + message->text("id", "") : std::string();
  }

  std::unique_ptr<kwtest::BoundProfile> bound;
  std::unique_ptr<kwtest::ProgramRun> program;
};

// The first read asks for the newest 200 items; the page shows them with
// the newest row in view, and "load earlier" asks for the page before the
// cursor the first answer gave, which brings the oldest item.
TEST_F(ChatEndToEnd, TheTabOpensOnTheNewestRowAndLoadsEarlierPagesByTheGivenCursor) {
  const std::string newest = newestID();
  ASSERT_FALSE(newest.empty());
  ASSERT_TRUE(probeShows([&](const auto& items) { return rowInView(items, newest); }).has_value())
      << "the newest row is not in view:\n"
      << kw::testing::readFile(probe);
  // All the way down, not only the newest row: the page counts as at its
  // end, so the next reply follows.
  EXPECT_TRUE(probeShows(contentEndsAtBottom, 5000).has_value())
      << "the log stopped short of its end:\n"
      << kw::testing::readFile(probe);
  std::vector<kw::fake::FakeRequest> reads = timelineReads();
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.front().queryItem("limit"), "200") << readList();
  EXPECT_EQ(reads.front().queryItem("cursor"), std::nullopt) << readList();

  // The cursor the first page was answered with.
  const std::optional<kw::fake::FakeAnswer> first =
      bound->backend().chatTimeline().answer(reads.front(), bound->backend().account().generation);
  ASSERT_TRUE(first.has_value());
  const kw::JSONValue* cursor = first->json.find("nextCursor");
  ASSERT_TRUE(cursor != nullptr && cursor->isString()) << kw::writeJSON(first->json);

  ASSERT_TRUE(scrollToTop());
  std::optional<kw::JSONValue> earlier;
  ASSERT_TRUE(probeShows([&](const auto& items) {
    const kw::JSONValue* button = named(items, "native-chat-load-earlier");
    const kw::JSONValue* log = named(items, "native-chat-log");
    if (button == nullptr || log == nullptr || !button->flag("enabled", false)) return false;
    if (!Rect::of(*button).inside(Rect::of(*log))) return false;
    earlier = *button;
    return true;
  }).has_value()) << "the load-earlier button did not come into view:\n" << kw::testing::readFile(probe);
  ASSERT_TRUE(earlier.has_value()) << kw::testing::readFile(probe);
  EXPECT_FALSE(earlier->text("text", "").empty());
  ASSERT_TRUE(click(*earlier));
  const std::vector<kw::JSONValue> all = bound->backend().chatTimeline().items();
  const std::string oldest = "message:" + all.front().find("message")->text("id", "");
  const auto shown = probeShows([&](const auto& items) {
    const std::vector<std::string> ids = rowIDs(items);
    return !ids.empty() && ids.front() == oldest && named(items, "native-chat-load-earlier") == nullptr;
  });
  EXPECT_TRUE(shown.has_value()) << "the older page did not come before the rows:\n" << kw::testing::readFile(probe);
  reads = timelineReads();
  const bool asked = std::any_of(reads.begin(), reads.end(), [&](const kw::fake::FakeRequest& read) {
    return read.queryItem("cursor") == *cursor->string() && read.queryItem("limit") == "200";
  });
  EXPECT_TRUE(asked) << "no read before " << *cursor->string() << ":\n" << readList();
}

// A message appended at the backend shows within one tick while the log is
// at its end; appended while the user reads older messages, it raises the
// new-messages button instead, which brings the log to its end.
TEST_F(ChatEndToEnd, AnAppendedMessageShowsWithinOneTickOrRaisesTheNewMessagesButton) {
  ASSERT_TRUE(probeShows([&](const auto& items) { return rowInView(items, newestID()); }).has_value());
  ASSERT_NO_FATAL_FAILURE(wheelToEnd());
  const std::string first = appendMessage("assistant", "Psst. Over here.");
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(probeShows([&](const auto& items) { return rowInView(items, first); }, kOneTickMs).has_value())
      << "the appended row did not come into view; the reads:\n"
      << readList() << kw::testing::readFile(probe);

  ASSERT_TRUE(scrollUp(15));
  ASSERT_TRUE(probeShows([&](const auto& items) {
    return named(items, kRowPrefix + first) != nullptr && !rowInView(items, first);
  }).has_value()) << "the wheel did not move the log";
  const std::string second = appendMessage("assistant", "Did you see that?");
  ASSERT_FALSE(second.empty());
  const auto button = probed("native-chat-new-messages", {}, kOneTickMs);
  ASSERT_TRUE(button.has_value()) << "no new-messages button:\n" << kw::testing::readFile(probe);
  const auto away = probeShows([&](const auto& items) { return named(items, kRowPrefix + second) != nullptr; });
  ASSERT_TRUE(away.has_value());
  EXPECT_FALSE(rowInView(*away, second)) << "the log followed although the user was reading above";

  ASSERT_TRUE(click(*button));
  EXPECT_TRUE(probeShows([&](const auto& items) {
    return rowInView(items, second) && named(items, "native-chat-new-messages") == nullptr;
  }).has_value()) << "the button did not bring the log to its end:\n"
                  << kw::testing::readFile(probe);
}

// The character reads a message aloud from its menu; the user goes to
// another tab and clicks the speech bubble: the chat tab comes back with
// that message's row in the middle of the log.
TEST_F(ChatEndToEnd, AClickOnTheSpeechBubbleOpensTheChatOnTheSpokenMessage) {
  const std::optional<std::uint32_t> panel = panelOf(program->pid());
  ASSERT_TRUE(panel.has_value()) << "no character panel";
  // A line of its own with enough after it that the log can centre it.
  ASSERT_TRUE(probed("native-chat-log").has_value());
  ASSERT_NO_FATAL_FAILURE(wheelToEnd());
  const std::string spoken = appendMessage("assistant", "The kettle in the study whistles in B flat.");
  std::string last;
  for (int i = 0; i < 8; ++i) {
    last = appendMessage(i % 2 ? "assistant" : "user", "Filler line number " + std::to_string(i) + " about tea.");
  }
  ASSERT_TRUE(probeShows([&](const auto& items) { return rowInView(items, last); }, kOneTickMs).has_value())
      << kw::testing::readFile(probe);
  for (int step = 0; step < 20; ++step) {
    const auto items = probeShows([](const auto&) { return true; });
    ASSERT_TRUE(items.has_value());
    if (rowInView(*items, spoken)) break;
    ASSERT_TRUE(scrollUp(1));
    probeShows([&](const auto& now) { return kw::writeJSON(kw::JSONValue(now)) != kw::writeJSON(kw::JSONValue(*items)); },
               2000);
  }
  const auto shown = probeShows([&](const auto& items) { return rowInView(items, spoken); }, 5000);
  ASSERT_TRUE(shown.has_value()) << "the line never came into view";

  // The bubble of that row: the first one after the row's own entry.
  std::optional<kw::JSONValue> bubble;
  for (auto it = shown->begin(); it != shown->end(); ++it) {
    if (it->text("objectName", "") != kRowPrefix + spoken) continue;
    for (auto inner = it + 1; inner != shown->end(); ++inner) {
      if (inner->text("objectName", "") == "native-chat-bubble") {
        bubble = *inner;
        break;
      }
    }
    break;
  }
  ASSERT_TRUE(bubble.has_value());
  // Its menu: "复制", then "朗读" for the character's messages.
  ASSERT_TRUE(click(*bubble, "3"));
  ASSERT_TRUE(xdotool({"key", "--delay", "100", "Down", "Down", "Return"}));

  // The character says it in a bubble above itself: a shown panel of the
  // program other than the character's.
  std::optional<std::uint32_t> speech;
  ASSERT_TRUE(server.x().waitOnDesktop(
      [&] {
        for (const std::uint32_t window : server.x().cardinalProperty(server.x().root(), "_NET_CLIENT_LIST")) {
          const auto owner = server.x().cardinalProperty(window, "_NET_WM_PID");
          if (owner.empty() || owner[0] != static_cast<std::uint32_t>(program->pid()) || window == *panel) continue;
          const auto types = server.x().atomProperty(window, "_NET_WM_WINDOW_TYPE");
          if (!types.empty() && types.front() != "_NET_WM_WINDOW_TYPE_NORMAL") {
            speech = window;
          }
        }
        return speech.has_value();
      },
      20000))
      << "the character did not speak the line";

  const auto home = probed("native-tab-todo");
  ASSERT_TRUE(home.has_value());
  ASSERT_TRUE(click(*home));
  ASSERT_TRUE(probed("native-home").has_value());

  // The bubble takes presses only while the pointer is over its body: the
  // pointer rests there before the click, and a click that went through
  // is tried again.
  const kw::XDisplay::Geometry frame = server.x().geometry(*speech);
  const std::string x = std::to_string(frame.x + frame.width / 2), y = std::to_string(frame.y + frame.height / 2);
  std::optional<std::vector<kw::JSONValue>> revealed;
  for (int attempt = 0; attempt < 10 && !revealed; ++attempt) {
    ASSERT_TRUE(xdotool({"mousemove", x, y}));
    ASSERT_TRUE(xdotool({"mousemove", x, std::to_string(frame.y + frame.height / 2 + 1), "click", "1"}));
    revealed = probeShows([&](const auto& items) { return rowInView(items, spoken); }, 1500);
  }
  ASSERT_TRUE(revealed.has_value()) << "the chat did not open on the spoken line:\n" << kw::testing::readFile(probe);
  const Rect log = Rect::of(*named(*revealed, "native-chat-log"));
  const Rect row = Rect::of(*named(*revealed, kRowPrefix + spoken));
  EXPECT_LE(std::abs(row.centreY() - log.centreY()), 4) << "the row is not centred: row at " << row.y << "+"
                                                         << row.height << ", log at " << log.y << "+" << log.height;
  EXPECT_FALSE(rowInView(*revealed, last)) << "the log went to its end";
}

// A read answered "history_projection_preparing" shows the preparing
// notice over what was loaded; the retry reads again and clears it.
TEST_F(ChatEndToEnd, APreparingAnswerShowsItsNoticeUntilTheRetryReadsAgain) {
  ASSERT_TRUE(probeShows([&](const auto& items) { return rowInView(items, newestID()); }).has_value());
  ASSERT_TRUE(control("/_fake/chat/timeline", R"({"preparing":1})").has_value());
  const auto notice = probed("native-chat-notice", {}, kOneTickMs);
  ASSERT_TRUE(notice.has_value()) << "no notice after a preparing answer:\n" << kw::testing::readFile(probe);
  const std::string text = notice->text("text", "");
  EXPECT_TRUE(text == "历史记录准备中，请稍后重试。" || text == "History is being prepared. Please retry shortly." ||
              text.find("準備") != std::string::npos)
      << text;
  const auto shown = probeShows([](const auto&) { return true; });
  ASSERT_TRUE(shown.has_value());
  EXPECT_NE(named(*shown, "brannock-recent-preparing"), nullptr) << "not the preparing notice";
  EXPECT_NE(named(*shown, kRowPrefix + newestID()), nullptr) << "the loaded rows went away under the notice";

  const std::size_t before = timelineReads().size();
  const auto retry = probed("brannock-recent-retry");
  ASSERT_TRUE(retry.has_value());
  ASSERT_TRUE(click(*retry));
  // Well before the next tick: the retry's own read clears it.
  EXPECT_TRUE(probeShows([](const auto& items) { return named(items, "native-chat-notice") == nullptr; }, 5000)
                  .has_value())
      << "the notice stayed after the retry:\n"
      << kw::testing::readFile(probe);
  EXPECT_GT(timelineReads().size(), before) << readList();
}

// The header's relationship chip and search button each open their sheet
// over the page, and Escape closes it.
TEST_F(ChatEndToEnd, TheHeaderButtonsOpenTheirSheetsAndEscapeClosesThem) {
  struct Case {
    const char* button;
    const char* sheet;
  };
  for (const Case& c : {Case{"native-relationship-open", "native-relationship-sheet"},
                        Case{"native-chat-search", "native-chat-search-sheet"}}) {
    SCOPED_TRACE(c.button);
    const auto button = probed(c.button);
    ASSERT_TRUE(button.has_value()) << kw::testing::readFile(probe);
    ASSERT_TRUE(click(*button));
    ASSERT_TRUE(probed(c.sheet).has_value()) << "the sheet did not open:\n" << kw::testing::readFile(probe);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(probeShows([&](const auto& items) {
      return named(items, c.sheet) == nullptr && named(items, "native-brannock") != nullptr;
    }).has_value()) << "Escape did not close the sheet:\n"
                    << kw::testing::readFile(probe);
  }
}

// The search sheet reads hits across every session of the demo: the
// keyword and 100 a page reach the backend without a session id, the hits
// show their periods, "更早" sends the cursor, and Escape closes it.
TEST_F(ChatEndToEnd, TheSearchSheetFindsMessagesOfEverySessionAndPagesBack) {
  const auto button = probed("native-chat-search");
  ASSERT_TRUE(button.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(click(*button));
  ASSERT_TRUE(probed("native-chat-search-field").has_value()) << kw::testing::readFile(probe);
  auto searchReads = [&] {
    std::vector<kw::fake::FakeRequest> found;
    for (const kw::fake::FakeRequest& request : timelineReads()) {
      if (request.query.find("keyword=") != std::string::npos) found.push_back(request);
    }
    return found;
  };
  // Upper case: the demo's lines say "the".
  ASSERT_TRUE(xdotool({"type", "THE"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(probed("native-chat-search-period", [](const kw::JSONValue& item) {
                return !item.text("text", "").empty();
              }).has_value())
      << "no hit showed:\n" << kw::testing::readFile(probe) << readList();
  ASSERT_EQ(searchReads().size(), 1u) << readList();
  const kw::fake::FakeRequest first = searchReads()[0];
  EXPECT_NE(first.query.find("keyword=THE"), std::string::npos) << first.query;
  EXPECT_NE(first.query.find("limit=100"), std::string::npos) << first.query;
  EXPECT_EQ(first.query.find("sessionId"), std::string::npos) << first.query;
  EXPECT_EQ(first.query.find("cursor"), std::string::npos) << first.query;

  // The demo holds more than a page of hits: scroll "更早" into the list's
  // view and press it (again, should the press only stop the scrolling).
  ASSERT_TRUE(pressAtListEnd("native-chat-search-hits", "native-chat-search-earlier",
                             [&] { return searchReads().size() == 2; }))
      << readList() << kw::testing::readFile(probe);
  const kw::fake::FakeRequest older = searchReads()[1];
  EXPECT_NE(older.query.find("keyword=THE"), std::string::npos) << older.query;
  EXPECT_NE(older.query.find("cursor="), std::string::npos) << older.query;

  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(probeShows([](const auto& items) {
    return named(items, "native-chat-search-sheet") == nullptr && named(items, "native-brannock") != nullptr;
  }).has_value()) << kw::testing::readFile(probe);
}

// The relationship sheet shows the demo's stage, changes and curve, and
// "更早" reads the next page with the cursor and adds its rows.
TEST_F(ChatEndToEnd, TheRelationshipSheetShowsItsHistoryAndPagesBack) {
  const auto button = probed("native-relationship-open");
  ASSERT_TRUE(button.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(click(*button));
  ASSERT_TRUE(probed("native-relationship-sheet").has_value()) << kw::testing::readFile(probe);
  const auto title = probed("native-relationship-title", [](const kw::JSONValue& item) {
    return !item.text("text", "").empty();
  });
  ASSERT_TRUE(title.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-relationship-row").has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-relationship-curve").has_value()) << kw::testing::readFile(probe);
  auto relationshipReads = [&] {
    std::vector<kw::fake::FakeRequest> reads;
    for (const kw::fake::FakeRequest& request : bound->backend().requests()) {
      if (request.method == "GET" && request.route == "v1/character/relationship") reads.push_back(request);
    }
    return reads;
  };
  ASSERT_EQ(relationshipReads().size(), 1u);
  EXPECT_EQ(relationshipReads()[0].query.find("cursor"), std::string::npos);

  ASSERT_TRUE(pressAtListEnd("native-relationship-changes", "native-relationship-earlier",
                             [&] { return relationshipReads().size() == 2; }))
      << kw::testing::readFile(probe);
  EXPECT_NE(relationshipReads()[1].query.find("cursor=rel-20"), std::string::npos) << relationshipReads()[1].query;
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(probeShows([](const auto& items) {
    return named(items, "native-relationship-sheet") == nullptr;
  }).has_value()) << kw::testing::readFile(probe);
}

}  // namespace
