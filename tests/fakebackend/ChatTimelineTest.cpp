// The demo's chat timeline read through the client's own timeline call:
// the seeded conversation on the days before the fake starts, its pages,
// its session and keyword filters, the messages of a finished chat job,
// and the control route.

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "backend/chat/engine/BackendChat.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendClient.h"
#include "support/http/HttpSession.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/FakeChatReplies.h"
#include "tests/fakebackend/FakeTemplates.h"

namespace kw::testing {
namespace {

using Item = ChatTimelinePage::Item;
using Message = ChatHistoryPage::Message;
using Tool = ChatTimelinePage::Tool;

struct Moment {
  const char* name;
  std::int64_t millis;
  const char* zone;
};

// A Tuesday at 14:20 in Berlin.
constexpr Moment kAfternoon{"Afternoon", 1773148800000, "Europe/Berlin"};

std::int64_t timeOf(const Item& item) {
  return std::visit([](const auto& value) { return value.createdAt; }, item);
}

std::string keyOf(const Item& item) {
  if (const Message* message = std::get_if<Message>(&item)) return "message:" + message->id;
  return "tool:" + std::get<Tool>(item).id;
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class ChatTimelineTest : public ::testing::Test {
 protected:
  explicit ChatTimelineTest(Moment moment = kAfternoon) : moment_(moment), backend(scenario(moment), options(moment)) {}

  static fake::FakeScenario scenario(const Moment& moment) {
    fake::FakeScenario demo = fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json");
    demo.account.timeZone = moment.zone;
    return demo;
  }
  static fake::FakeBackend::Options options(const Moment& moment) {
    fake::FakeBackend::Options options;
    options.wallClock = [now = moment.millis] { return now; };
    return options;
  }

  std::shared_ptr<BackendClient> makeClient() {
    const fake::FakeAccount account = backend.account();
    return BackendClient::make(BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                    account.deviceId, account.generation),
                               account.tokens.front(), nullptr, HttpConfiguration{}, "en-US", nullptr);
  }

  ChatTimelinePage page(std::int64_t limit, std::optional<std::string> cursor = std::nullopt,
                        std::optional<std::string> sessionId = std::nullopt,
                        std::optional<std::string> keyword = std::nullopt) {
    return runToEnd(executor, chat.timeline(limit, std::move(cursor), std::move(sessionId), std::move(keyword)));
  }

  // Every item, page by page from the newest back to the end, oldest
  // first; each older page must lie wholly before the one read before it.
  std::vector<Item> readAll(std::int64_t limit, std::optional<std::string> sessionId = std::nullopt,
                            std::optional<std::string> keyword = std::nullopt, std::vector<std::size_t>* sizes = nullptr) {
    std::vector<Item> all;
    std::optional<std::string> cursor;
    for (int pages = 0; pages < 1000; ++pages) {
      ChatTimelinePage next = page(limit, cursor, sessionId, keyword);
      EXPECT_LE(next.items.size(), static_cast<std::size_t>(limit));
      EXPECT_TRUE(std::is_sorted(next.items.begin(), next.items.end(),
                                 [](const Item& a, const Item& b) { return timeOf(a) < timeOf(b); }));
      if (!all.empty() && !next.items.empty()) {
        EXPECT_LE(timeOf(next.items.back()), timeOf(all.front()));
      }
      if (sizes) sizes->push_back(next.items.size());
      all.insert(all.begin(), next.items.begin(), next.items.end());
      if (!next.nextCursor) return all;
      cursor = next.nextCursor;
    }
    ADD_FAILURE() << "the pages never end";
    return all;
  }

  // A POST of `body` to a "/_fake/" route: the status and the answer.
  std::pair<int, JSONValue> control(const std::string& route, const std::string& body) {
    HttpRequest request;
    request.url = backend.origin() + route;
    request.method = "POST";
    request.body = body;
    request.headers.emplace_back("Content-Type", "application/json");
    return send(std::move(request));
  }

  // A chat route of the backend, as the client sends it.
  std::pair<int, JSONValue> backendCall(const std::string& method, const std::string& route,
                                        std::optional<std::string> body = std::nullopt) {
    const fake::FakeAccount account = backend.account();
    return send(BackendClient::standardRequest(method, backend.endpoint() + route, account.tokens.front(), "en-US",
                                               std::move(body)));
  }

  std::pair<int, JSONValue> send(HttpRequest request) {
    auto http = HttpSession::make({}, std::chrono::seconds(5), std::chrono::seconds(5));
    HttpResponse answer = runToEnd(executor, fetch(http, std::move(request), 1 << 20));
    http->invalidateAndCancel();
    return {answer.head.status, parseJSON(answer.body)};
  }

  std::string failureOfRead(std::int64_t limit) {
    try {
      page(limit);
      return "ok";
    } catch (const BackendFailure& failure) {
      return failure.code();
    }
  }

  Moment moment_;
  ManualExecutor executor;
  fake::FakeBackend backend;
  BackendChat chat{makeClient()};
};

class SeededTimeline : public ChatTimelineTest, public ::testing::WithParamInterface<Moment> {
 protected:
  SeededTimeline() : ChatTimelineTest(GetParam()) {}

  // The start of the day `offset` days from today, in the moment's zone.
  std::int64_t dayStart(int offset) const {
    const std::string day = offset == 0 ? "day" : offset < 0 ? "day" + std::to_string(offset) : "day+" + std::to_string(offset);
    return static_cast<std::int64_t>(
        *fake::expandTemplates(JSONValue("{{" + day + "T00:00|ms}}"), {moment_.millis, moment_.zone}).number());
  }
};

// 260 items in two pages of the largest size, on the five days up to now,
// with every kind the chat page draws from the backend.
TEST_P(SeededTimeline, HoldsTwoHundredSixtyItemsOnFiveDaysUpToNow) {
  std::vector<std::size_t> sizes;
  const std::vector<Item> all = readAll(200, std::nullopt, std::nullopt, &sizes);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 60}));
  ASSERT_EQ(all.size(), 260u);
  std::set<std::string> keys;
  for (const Item& item : all) {
    EXPECT_TRUE(keys.insert(keyOf(item)).second) << keyOf(item) << " twice";
  }

  // Each of the five days carries items; nothing lies before them or ahead
  // of now.
  std::map<int, int> perDay;
  for (const Item& item : all) {
    const std::int64_t at = timeOf(item);
    EXPECT_GE(at, dayStart(-4));
    EXPECT_LE(at, moment_.millis);
    for (int day = -4; day <= 0; ++day) {
      if (at >= dayStart(day) && at < dayStart(day + 1)) ++perDay[day];
    }
  }
  EXPECT_EQ(perDay.size(), 5u);
  EXPECT_GT(perDay[0], 0) << "today is empty";

  std::set<std::string> intents;
  int asides = 0, users = 0, withoutIntent = 0;
  std::vector<const Tool*> corrections;
  for (const Item& item : all) {
    if (const Message* message = std::get_if<Message>(&item)) {
      if (message->role == Message::Role::user) ++users;
      if (message->role == Message::Role::assistant && !message->presenceIntent) ++withoutIntent;
      if (message->presenceIntent) intents.insert(std::string(presence::rawValue(*message->presenceIntent)));
      if (message->content.find("<aside>") != std::string::npos) ++asides;
    } else if (const Tool& tool = std::get<Tool>(item); tool.correction) {
      corrections.push_back(&tool);
    }
  }
  EXPECT_EQ(intents.size(), static_cast<std::size_t>(presence::intentCount)) << "every presence intent shows";
  EXPECT_GT(asides, 0);
  EXPECT_GT(users, 0);
  EXPECT_GT(withoutIntent, 0);
  ASSERT_EQ(corrections.size(), 1u);
  EXPECT_EQ(corrections[0]->status, Tool::Status::finished);
  EXPECT_EQ(corrections[0]->effect, Tool::Effect::activityCorrected);
  EXPECT_EQ(corrections[0]->correction->state, ChatTimelinePage::Correction::State::applied);
  EXPECT_FALSE(corrections[0]->correction->undoToken.empty());

  // Two sessions: the newer one starts with today's first conversation.
  const std::vector<std::string> sessions = backend.chatTimeline().sessions();
  ASSERT_EQ(sessions.size(), 2u);
  const std::vector<Item> newest = readAll(200, sessions.back());
  ASSERT_FALSE(newest.empty());
  EXPECT_GE(timeOf(newest.front()), dayStart(0));
  EXPECT_EQ(readAll(200, sessions.front()).size() + newest.size(), all.size());
  for (const fake::FakeRequest& request : backend.requests()) {
    EXPECT_TRUE(request.violations.empty()) << request.path << ": " << request.violations.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Days, SeededTimeline,
                         ::testing::Values(kAfternoon, Moment{"Now", fake::systemWallMillis(), "Europe/Berlin"},
                                           // Half an hour into the day Berlin's clocks go forward.
                                           Moment{"SpringForward", 1774740600000, "Europe/Berlin"},
                                           // Twenty seconds after midnight in Tokyo.
                                           Moment{"JustAfterMidnight", 1767193220000, "Asia/Tokyo"}),
                         [](const ::testing::TestParamInfo<Moment>& moment) { return std::string(moment.param.name); });

// Small pages reach the same items as one large read, whatever the filter;
// a keyword search covers every session and ignores letter case.
TEST_F(ChatTimelineTest, PagesHonourTheLimitTheSessionAndTheKeyword) {
  const std::vector<Item> all = readAll(200);
  const std::vector<std::string> sessions = backend.chatTimeline().sessions();
  auto keysOf = [](const std::vector<Item>& items) {
    std::vector<std::string> keys;
    for (const Item& item : items) keys.push_back(keyOf(item));
    return keys;
  };
  std::map<std::string, std::set<std::string>> inSession;
  for (const std::string& id : sessions) {
    for (const std::string& key : keysOf(readAll(200, id))) inSession[id].insert(key);
  }
  const std::set<std::string>& older = inSession[sessions.front()];

  struct Row {
    std::int64_t limit;
    std::optional<std::string> sessionId, keyword;
  };
  const std::vector<Row> rows = {
      {1, std::nullopt, std::nullopt}, {7, std::nullopt, std::nullopt}, {37, sessions.front(), std::nullopt},
      {11, sessions.back(), std::nullopt}, {5, std::nullopt, "boxes"}, {3, std::nullopt, "KITCHEN"},
      {4, sessions.back(), "label"},   {2, std::nullopt, "累"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.limit) + " " + row.sessionId.value_or("-") + " " + row.keyword.value_or("-"));
    std::vector<std::size_t> sizes;
    const std::vector<Item> paged = readAll(row.limit, row.sessionId, row.keyword, &sizes);
    // What a filter over the whole timeline leaves.
    std::vector<Item> expected;
    for (const Item& item : all) {
      if (row.sessionId && inSession[*row.sessionId].count(keyOf(item)) == 0) continue;
      if (row.keyword) {
        const Message* message = std::get_if<Message>(&item);
        if (!message || lowered(message->content).find(lowered(*row.keyword)) == std::string::npos) continue;
      }
      expected.push_back(item);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(keysOf(paged), keysOf(expected));
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
      EXPECT_EQ(sizes[i], static_cast<std::size_t>(row.limit));
    }
    if (row.keyword && !row.sessionId) {
      const auto inOlder = std::count_if(paged.begin(), paged.end(), [&](const Item& i) { return older.count(keyOf(i)); });
      EXPECT_GT(inOlder, 0) << "the search missed the older session";
      EXPECT_LT(static_cast<std::size_t>(inOlder), paged.size()) << "the search missed the newer session";
    }
  }
  EXPECT_TRUE(readAll(50, "sess_nobody").empty());
  EXPECT_TRUE(readAll(50, std::nullopt, "zebra crossing").empty());
}

// A finished job adds the user's message and the reply once, in the newest
// session, and a timeline read before it does not hide them (the client
// reads through its ETag cache).
TEST_F(ChatTimelineTest, ACompletedChatJobAddsItsTwoMessagesOnce) {
  backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.consentEnabled = true; });
  const std::vector<Item> before = page(200).items;
  const std::string job = R"({"operationId":"op-demo-1","text":"Boxes are done!"})";
  EXPECT_EQ(backendCall("POST", "v1/chat/jobs", job).second.text("status", ""), "queued");
  // Running, waiting for the device: nothing to show yet.
  for (const char* status : {"running", "waiting_device"}) {
    EXPECT_EQ(backendCall("GET", "v1/chat/jobs/op-demo-1").second.text("status", ""), status);
    EXPECT_EQ(keyOf(page(200).items.back()), keyOf(before.back()));
  }
  EXPECT_EQ(backendCall("GET", "v1/chat/jobs/op-demo-1").second.text("status", ""), "completed");
  // Read again, and posted again: still the two messages only.
  backendCall("GET", "v1/chat/jobs/op-demo-1");
  backendCall("POST", "v1/chat/jobs", job);

  const std::vector<Item> after = page(200).items;
  ASSERT_EQ(after.size(), 200u);
  EXPECT_EQ(keyOf(after[after.size() - 3]), keyOf(before.back()));
  const Message* mine = std::get_if<Message>(&after[after.size() - 2]);
  const Message* reply = std::get_if<Message>(&after.back());
  ASSERT_TRUE(mine && reply);
  EXPECT_EQ(mine->role, Message::Role::user);
  EXPECT_EQ(mine->content, "Boxes are done!");
  EXPECT_EQ(reply->role, Message::Role::assistant);
  const fake::FakeChatReply canned = fake::cannedChatReply("Boxes are done!", 0);
  EXPECT_EQ(reply->content, canned.text);
  EXPECT_EQ(presence::rawValue(*reply->presenceIntent), canned.presenceIntent);
  EXPECT_GE(mine->createdAt, timeOf(before.back()));
  EXPECT_NE(mine->id, reply->id);
  const std::vector<Item> newest = readAll(200, backend.chatTimeline().sessions().back());
  EXPECT_EQ(keyOf(newest.back()), keyOf(after.back()));

  // A job that completes at once adds its two as well.
  backend.chatJobs().script("op-demo-2", {"completed"});
  backendCall("POST", "v1/chat/jobs", R"({"operationId":"op-demo-2","text":"Again"})");
  EXPECT_EQ(std::get<Message>(page(1).items.back()).content, fake::cannedChatReply("Again", 1).text);
  EXPECT_EQ(backend.chatTimeline().items().size(), 264u);
}

// The control route appends an item the next read shows, and makes the
// next reads answer that the history is still being prepared; a bad
// script is refused whole.
TEST_F(ChatTimelineTest, TheControlRouteAppendsAndPreparesAndRefusesBadScripts) {
  page(200);  // cached by the client with its ETag
  const auto [status, state] = control(
      "/_fake/chat/timeline",
      R"({"item":{"kind":"message","message":{"role":"assistant","content":"Psst.","presenceIntent":"curious"}}})");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(state.number("count", 0), 261);
  const Message& appended = std::get<Message>(page(200).items.back());
  EXPECT_EQ(appended.content, "Psst.");
  EXPECT_EQ(appended.presenceIntent, ChatPresenceIntent::curious);
  EXPECT_EQ(appended.createdAt, moment_.millis);
  EXPECT_EQ(appended.id, state.find("item")->find("message")->text("id", ""));

  // A whole tool event as given.
  control("/_fake/chat/timeline", R"({"item":{"kind":"tool-event","id":"tool-x","createdAt":5,"status":"unknown",)"
                                  R"("effect":null}})");
  EXPECT_EQ(keyOf(readAll(200).front()), "tool:tool-x");

  EXPECT_EQ(control("/_fake/chat/timeline", R"({"preparing":2})").first, 200);
  EXPECT_EQ(failureOfRead(200), "history_projection_preparing");
  EXPECT_EQ(failureOfRead(10), "history_projection_preparing");
  EXPECT_EQ(failureOfRead(200), "ok");

  for (const char* bad : {"[]", "{", "{}", R"({"item":3})", R"({"item":{"message":{}}})",
                          R"({"item":{"kind":"message"}})", R"({"preparing":-1})", R"({"preparing":"2"})",
                          R"({"item":{"kind":"message","message":{"role":"user","content":"x"}},"preparing":"x"})"}) {
    SCOPED_TRACE(bad);
    const auto [refused, error] = control("/_fake/chat/timeline", bad);
    EXPECT_EQ(refused, 400);
    EXPECT_FALSE(error.text("error", "").empty());
  }
  EXPECT_EQ(backend.chatTimeline().items().size(), 262u);
  EXPECT_EQ(failureOfRead(200), "ok");
}

}  // namespace
}  // namespace kw::testing
