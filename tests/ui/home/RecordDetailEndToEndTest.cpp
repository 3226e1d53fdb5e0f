// The detail stack in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session, over the demo backend's
// records: a thing of the home page opens its matter, a matter's record
// opens the record page, whose related matter, Back, Escape and close walk
// the stack, and whose ask button takes the record to the chat. What the
// window shows is read from the program's UI probe file, the pointer and
// the keys come from xdotool, what reached the backend from the fake
// backend's request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

// The featured day's first thing, the record a user reaches from it (its
// matter's newest record) and what the demo says of that record.
constexpr const char* kThing = "native-day-thing-thing_home_days";
constexpr const char* kCardId = "card_home_days_3";
constexpr const char* kCardTitle = "调“更早”按钮的加载状态";
constexpr const char* kCardSummary = "加载时按钮变灰，文字换成“正在加载…”";

class RecordDetailEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  // Binds the profile to the demo backend, starts the program and opens
  // the workbench on its home tab; `agreed` gives the account the
  // model-sharing consent, for a test that sends a chat message.
  void open(bool agreed = false) {
    bound =
        std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
    bound->withoutDeliveries();
    if (agreed) {
      bound->backend().withSessionRoutes([](kw::fake::FakeSessionRoutes& routes) {
        routes.consentEnabled = true;
        ++routes.consentRevision;
      });
    }
    ASSERT_NO_FATAL_FAILURE(startWorkbench(program));
    ASSERT_TRUE(probed("native-home").has_value()) << "the home page did not show: " << dump();
  }

  // A tap on the featured thing, then on its newest record.
  void openRecord() {
    // The character's line comes in after the days and moves them down: the
    // thing is where it stays once the line is there.
    ASSERT_TRUE(probed("native-home-latest-text", [](const kw::JSONValue& item) {
      return !item.text("text", "").empty();
    })) << "no latest line: " << dump();
    const auto thing = probed(kThing);
    ASSERT_TRUE(thing.has_value()) << "no featured thing: " << dump();
    ASSERT_TRUE(click(*thing));
    ASSERT_TRUE(probed("native-matter-detail").has_value()) << "the thing opened no matter page: " << dump();
    const auto row = probed(std::string("native-matter-record-") + kCardId);
    ASSERT_TRUE(row.has_value()) << "no row of the record: " << dump();
    ASSERT_TRUE(click(*row));
  }

  std::string dump() { return kw::testing::readFile(probe); }
  bool click(const kw::JSONValue& item) {
    const int x = static_cast<int>(item.number("x", 0) + item.number("width", 0) / 2);
    const int y = static_cast<int>(item.number("y", 0) + item.number("height", 0) / 2);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // Once the probe lists every name of `shown` and none of `hidden`.
  bool shows(const std::vector<std::string>& shown, const std::vector<std::string>& hidden = {}) {
    return probeShows([&](const std::vector<kw::JSONValue>& items) {
             for (const std::string& name : shown) {
               if (!named(items, name)) return false;
             }
             for (const std::string& name : hidden) {
               if (named(items, name)) return false;
             }
             return true;
           }).has_value();
  }
  // The routes of the record page's three reads, as the backend saw them
  // since the last clear, in order.
  std::vector<std::string> recordReads() {
    std::vector<std::string> reads;
    for (const kw::fake::FakeRequest& request : bound->backend().requests()) {
      if (request.route == "v1/activity/detail") {
        reads.push_back("detail " + request.queryItem("id").value_or(""));
      } else if (request.route == "v1/activity/matters" || request.route == "v1/activity/worklines") {
        reads.push_back(request.route.substr(12) + " " + request.queryItem("range").value_or(""));
      }
    }
    return reads;
  }

  // Waits, request by request, until `ready` holds of the backend's log;
  // false when 20 s pass first.
  bool awaitRequests(const std::function<bool()>& ready) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !bound->backend().waitForRequests(bound->backend().requests().size() + 1, left)) {
        return ready();
      }
    }
    return true;
  }

  std::unique_ptr<kwtest::BoundProfile> bound;
  std::unique_ptr<kwtest::ProgramRun> program;
};

// The road of one record: thing, matter, record (read, then the week's
// matters, then its worklines), the related matter on a third layer, then
// back one layer with the button, one with Escape, and the close button
// ends the stack.
TEST_F(RecordDetailEndToEnd, AThingOpensItsMatterARecordAndTheStackWalksBack) {
  ASSERT_NO_FATAL_FAILURE(open());
  bound->backend().clearRequests();
  ASSERT_NO_FATAL_FAILURE(openRecord());
  // The demo's record fills every optional section of the page.
  EXPECT_TRUE(shows({"native-activity-detail", "native-activity-explanation", "native-activity-related",
                     "native-activity-project", "native-activity-category", "native-activity-observations",
                     "native-activity-attachments", "native-activity-facts"}))
      << "the record did not show whole: " << dump();
  const std::vector<std::string> expected{std::string("detail ") + kCardId, "matters week", "worklines week"};
  EXPECT_TRUE(awaitRequests([&] { return recordReads().size() >= expected.size(); }));
  std::vector<std::string> reads = recordReads();
  EXPECT_EQ(reads, expected);

  // The related matter is the record's own, on a third layer.
  const auto related = probed("native-record-related-matter", [](const kw::JSONValue& item) {
    return item.flag("enabled", false);
  });
  ASSERT_TRUE(related.has_value()) << "no related matter: " << dump();
  ASSERT_TRUE(click(*related));
  EXPECT_TRUE(shows({"native-matter-detail", "native-detail-back"}, {"native-activity-detail"}))
      << "no third layer: " << dump();

  const auto back = probed("native-detail-back");
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE(click(*back));
  EXPECT_TRUE(shows({"native-activity-detail", "native-detail-back"}, {"native-matter-detail"}))
      << "Back did not return to the record: " << dump();
  // The record was shown: coming back to it reads nothing again.
  EXPECT_EQ(recordReads(), reads);

  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(shows({"native-matter-detail"}, {"native-activity-detail", "native-detail-back"}))
      << "Escape did not return to the matter: " << dump();

  const auto close = probed("native-detail-close");
  ASSERT_TRUE(close.has_value());
  ASSERT_TRUE(click(*close));
  EXPECT_TRUE(shows({"native-home"}, {"native-workbench-detail", "native-matter-detail"}))
      << "the stack stayed: " << dump();
}

// Asking the character about the record shows the chat with the record
// attached: its summary on the reference card, and the message sent with
// it quotes the record's title and names the card.
TEST_F(RecordDetailEndToEnd, AskingAboutTheRecordAttachesItToTheChat) {
  ASSERT_NO_FATAL_FAILURE(open(true));
  ASSERT_NO_FATAL_FAILURE(openRecord());
  // The button is at the end of the record: scrolled into view first.
  const auto scroll = probed("native-activity-scroll");
  ASSERT_TRUE(scroll.has_value()) << "the record did not show: " << dump();
  const double bottom = scroll->number("y", 0) + scroll->number("height", 0);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(static_cast<int>(scroll->number("x", 0) + 40)),
                       std::to_string(static_cast<int>(scroll->number("y", 0) + 40)), "click", "--repeat", "15",
                       "--delay", "20", "5"}));
  const auto ask = probed("native-record-ask-brannock", [&](const kw::JSONValue& item) {
    return item.flag("enabled", false) && item.number("y", 0) + item.number("height", 0) <= bottom;
  });
  ASSERT_TRUE(ask.has_value()) << "no ask button in view: " << dump();
  ASSERT_TRUE(click(*ask));
  ASSERT_TRUE(shows({"native-chat-input", "native-chat-reference"}, {"native-workbench-detail"}))
      << "the chat did not show the reference: " << dump();
  EXPECT_TRUE(probed("native-chat-reference-summary",
                     [](const kw::JSONValue& item) { return item.text("text", "") == kCardSummary; }))
      << dump();

  bound->backend().clearRequests();
  const std::string typed = "Is this button done?";
  const auto input = probed("native-chat-input");
  ASSERT_TRUE(input.has_value());
  ASSERT_TRUE(click(*input));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", typed}));
  ASSERT_TRUE(probed("native-chat-input", [&](const kw::JSONValue& item) { return item.text("text", "") == typed; }))
      << dump();
  ASSERT_TRUE(xdotool({"key", "Return"}));
  std::optional<kw::fake::FakeRequest> post;
  EXPECT_TRUE(awaitRequests([&] {
    for (const kw::fake::FakeRequest& request : bound->backend().requests()) {
      if (request.route == "v1/chat/jobs" && request.method == "POST") post = request;
    }
    return post.has_value();
  }));
  ASSERT_TRUE(post.has_value()) << "no message was sent";
  const std::string text = kw::tryParseJSON(post->body).value_or(kw::JSONValue()).text("text", "");
  EXPECT_NE(text.find(std::string(kCardTitle) + "\n" + kCardSummary + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find(kCardId), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n\n" + typed)) << text;
}

// A read the backend never answers because it went away leaves the record
// page blank (no failure block, no loading row) and the window's error
// banner says why.
TEST_F(RecordDetailEndToEnd, ABackendThatStopsDuringTheReadLeavesThePageBlankUnderTheErrorBanner) {
  ASSERT_NO_FATAL_FAILURE(open());
  kw::fake::FakeAnswer held = kw::fake::FakeAnswer::error(500, "never_sent");
  held.held = true;
  bound->backend().script("v1/activity/detail", held);
  ASSERT_NO_FATAL_FAILURE(openRecord());
  ASSERT_TRUE(awaitRequests([&] { return !recordReads().empty(); })) << "the record was not read";
  bound->backend().stop();

  EXPECT_TRUE(shows({"native-workbench-record", "native-error-banner"},
                    {"native-activity-detail", "native-record-failure", "native-record-loading"}))
      << "the page is not blank under the banner: " << dump();
}

}  // namespace
