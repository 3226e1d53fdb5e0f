#include <string>
#include <utility>
#include <vector>

#include "backend/chat/engine/BackendChat.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;

// "ok", the code of a BackendFailure, or "reader" for a failure of JSON
// reading itself.
template <class T>
std::string outcomeOf(ManualExecutor& executor, Task<T> task) {
  try {
    runToEnd(executor, std::move(task));
    return "ok";
  } catch (const BackendFailure& failure) {
    EXPECT_FALSE(failure.outcomeUnknown()) << failure.code();
    EXPECT_FALSE(failure.chatRecovery()) << failure.code();
    return failure.code();
  } catch (const JSONRecordError&) {
    return "reader";
  }
}

// Replaces every "$G" with the account's generation.
std::string withGeneration(std::string text, const std::string& generation) {
  for (std::size_t at; (at = text.find("$G")) != std::string::npos;) text.replace(at, 2, generation);
  return text;
}

std::string messageJSON(const std::string& id, const std::string& role = "user", const std::string& more = "") {
  return R"({"id":")" + id + R"(","role":")" + role + R"(","content":"hi","createdAt":1700000000000)" + more + "}";
}

std::string messages(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + messageJSON("m" + std::to_string(i));
  return list;
}

class ChatReadsTest : public FakeBackendTest {
 public:
  void expectNoViolations() const {
    for (const auto& request : backend.requests()) {
      EXPECT_TRUE(request.violations.empty()) << request.route << ": " << request.violations.front();
    }
  }

 protected:
  std::shared_ptr<BackendClient> makeClient(const std::string& endpoint = "") {
    fake::FakeAccount account = backend.account();
    return BackendClient::make(BackendBinding::make(endpoint.empty() ? backend.endpoint() : endpoint, account.serverId,
                                                    account.accountId, account.deviceId, account.generation),
                               account.tokens.front(), nullptr, configuration, "en-US", nullptr);
  }
  std::string generation() const { return backend.account().generation; }

  // Scripts `body` (with "$G" as the generation) as the next answer of
  // `route`.
  void answer(const std::string& route, const std::string& body) {
    backend.script(route, FakeAnswer::withRaw(withGeneration(body, generation())));
  }
  std::size_t requestCount() const { return backend.requests().size(); }
  std::string lastQuery() const { return backend.requests().back().query; }

  BackendChat chat{makeClient()};
};

TEST_F(ChatReadsTest, HistoryQueryRules) {
  const std::string letters2048(2048, 'c');
  struct Row {
    std::int64_t limit;
    std::optional<std::string> cursor, sessionId;
    std::string expected;  // the query sent, or the failure
  } rows[] = {
      {20, {}, {}, "generation=$G&limit=20"},
      {1, {}, {}, "generation=$G&limit=1"},
      {100, "c-1", "s_1", "generation=$G&limit=100&cursor=c-1&sessionId=s_1"},
      {5, letters2048, std::string(128, 's'),
       "generation=$G&limit=5&cursor=" + letters2048 + "&sessionId=" + std::string(128, 's')},
      {0, {}, {}, "invalid_history_query"},
      {101, {}, {}, "invalid_history_query"},
      {5, letters2048 + "c", {}, "invalid_history_query"},
      {5, "", {}, "invalid_history_query"},
      {5, "a=b", {}, "invalid_history_query"},
      {5, "a/b", {}, "invalid_history_query"},
      {5, {}, std::string(129, 's'), "invalid_history_query"},
  };
  for (const Row& row : rows) {
    const std::size_t before = requestCount();
    answer("v1/chat/history", R"({"generation":"$G","messages":[],"nextCursor":null})");
    std::string got = outcomeOf(executor, chat.history(row.limit, row.cursor, row.sessionId));
    if (got == "ok") {
      EXPECT_EQ(lastQuery(), withGeneration(row.expected, generation())) << row.limit;
    } else {
      EXPECT_EQ(got, row.expected) << row.limit;
      EXPECT_EQ(requestCount(), before);
      backend.clearRequests();
      backend.setDefault("v1/chat/history", FakeAnswer::error(500, "unused"));
    }
  }
}

TEST_F(ChatReadsTest, HistoryPageRules) {
  const std::string page = R"({"generation":"$G","messages":[%],"nextCursor":null})";
  auto with = [&](const std::string& list) {
    std::string text = page;
    return text.replace(text.find('%'), 1, list);
  };
  struct Row {
    std::string body;
    std::string expected;
  } rows[] = {
      {with(messages(2)), "ok"},
      {with(messages(100)), "ok"},
      {with(messages(101)), "invalid_history_page"},
      {with(messageJSON("m1") + "," + messageJSON("m1", "assistant")), "invalid_history_page"},
      {R"({"generation":"$G","messages":[]})", "invalid_history_page"},
      {R"({"generation":"$G","messages":[],"nextCursor":""})", "ok"},  // returned; handing it back fails
      {R"({"generation":"$G","messages":[],"nextCursor":"a=b/c"})", "ok"},
      {R"({"generation":"$G","messages":[],"nextCursor":")" + std::string(2049, 'c') + "\"}", "invalid_history_page"},
      {R"({"generation":"$G","messages":[],"nextCursor":null,"more":1})", "invalid_history_page"},
      {with(messageJSON("m1", "user", R"(,"presenceIntent":null)")), "ok"},
      {with(messageJSON("m1", "user", R"(,"presenceIntent":"curious")")), "ok"},
      {with(messageJSON("m1", "user", R"(,"presenceIntent":"bored")")), "invalid_history_page"},
      {with(messageJSON("m1", "user", R"(,"seen":true)")), "invalid_history_page"},
      {with(messageJSON("m1", "system")), "invalid_history_page"},
      {with(messageJSON(std::string(256, 'm'))), "ok"},
      {with(messageJSON(std::string(257, 'm'))), "invalid_history_page"},
      {with(R"({"id":"m1","role":"user","content":"","createdAt":0})"), "ok"},
      {with(R"({"id":"m1","role":"user","content":"x","createdAt":-1})"), "invalid_history_page"},
      {with(R"({"id":"m1","role":"user","content":"x","createdAt":9007199254740991})"), "ok"},
      {with(R"({"id":"m1","role":"user","content":"x","createdAt":9007199254740992})"), "invalid_history_page"},
      {with(R"({"id":"m1","role":"user","content":"x","createdAt":1.5})"), "invalid_history_page"},
      {R"({"generation":"gen_other","messages":[],"nextCursor":null})", "binding_mismatch"},
      {R"({"generation":"gen.other","messages":[],"nextCursor":null})", "invalid_history_page"},
      {"not json", "invalid_history_page"},
  };
  for (const Row& row : rows) {
    answer("v1/chat/history", row.body);
    EXPECT_EQ(outcomeOf(executor, chat.history(20, std::nullopt, std::nullopt)), row.expected)
        << row.body.substr(0, 120);
  }
  backend.script("v1/chat/history", FakeAnswer::error(503, "maintenance"));
  EXPECT_EQ(outcomeOf(executor, chat.history(20, std::nullopt, std::nullopt)), "maintenance");
}

TEST_F(ChatReadsTest, CurrentSpeech) {
  answer("v1/character/speech", R"({"generation":"$G","messages":[],"nextCursor":null})");
  EXPECT_EQ(runToEnd(executor, chat.currentSpeech()), std::nullopt);
  EXPECT_EQ(lastQuery(), "generation=" + generation());
  answer("v1/character/speech",
         R"({"generation":"$G","messages":[)" + messageJSON("m1", "assistant") + R"(],"nextCursor":null})");
  std::optional<ChatHistoryPage::Message> line = runToEnd(executor, chat.currentSpeech());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->id, "m1");
  struct Row {
    std::string body;
    std::string expected;
  } rows[] = {
      {R"({"generation":"$G","messages":[)" + messageJSON("m1") + R"(],"nextCursor":null})", "invalid_history_page"},
      {R"({"generation":"$G","messages":[)" + messageJSON("m1", "assistant") + "," + messageJSON("m2", "assistant") +
           R"(],"nextCursor":null})",
       "invalid_history_page"},
      {R"({"generation":"$G","messages":[],"nextCursor":"c1"})", "invalid_history_page"},
      {R"({"generation":"gen_9","messages":[],"nextCursor":null})", "binding_mismatch"},
  };
  for (const Row& row : rows) {
    answer("v1/character/speech", row.body);
    EXPECT_EQ(outcomeOf(executor, chat.currentSpeech()), row.expected) << row.body;
  }
}

TEST_F(ChatReadsTest, TimelineQueryRulesAndTheKeywordArrivesAsOneItem) {
  struct Row {
    std::int64_t limit;
    std::optional<std::string> keyword;
    bool sent;
  } rows[] = {
      {1, {}, true},
      {200, {}, true},
      {0, {}, false},
      {201, {}, false},
      {10, " \n\t\u3000", false},
      {10, std::string(200, 'k'), true},
      {10, std::string(201, 'k'), false},
      {10, std::string("a\0b", 3), false},
      {10, " leading space", true},
  };
  for (const Row& row : rows) {
    const std::size_t before = requestCount();
    backend.setDefault("v1/chat/timeline", FakeAnswer::withRaw(withGeneration(
                                               R"({"generation":"$G","items":[],"nextCursor":null})", generation())));
    std::string got = outcomeOf(executor, chat.timeline(row.limit, std::nullopt, std::nullopt, row.keyword));
    EXPECT_EQ(got, row.sent ? "ok" : "invalid_history_query") << row.limit;
    EXPECT_EQ(requestCount(), before + (row.sent ? 1 : 0));
  }
  // Outside input goes through the query encoder: it stays one item, as given.
  const std::string keyword = " a+b&c=d#e %20 Grüße 東京";
  runToEnd(executor, chat.timeline(50, "cur-1", "sess_1", keyword));
  EXPECT_EQ(backend.requests().back().path, "/v1/chat/timeline");
  EXPECT_EQ(backend.requests().back().queryItems(),
            (std::vector<std::pair<std::string, std::string>>{{"generation", generation()},
                                                              {"limit", "50"},
                                                              {"cursor", "cur-1"},
                                                              {"sessionId", "sess_1"},
                                                              {"keyword", keyword}}));
}

TEST_F(ChatReadsTest, TimelinePageRules) {
  auto page = [](const std::string& items, const std::string& cursor = "null") {
    return R"({"generation":"$G","items":[)" + items + R"(],"nextCursor":)" + cursor + "}";
  };
  auto message = [](const std::string& id, const std::string& more = "") {
    return R"({"kind":"message","message":)" + messageJSON(id) + more + "}";
  };
  auto tool = [](const std::string& id, const std::string& status, const std::string& effect,
                 const std::string& more = "") {
    return R"({"kind":"tool-event","id":")" + id + R"(","createdAt":5,"status":")" + status + R"(","effect":)" +
           effect + more + "}";
  };
  auto memory = [](const std::string& text, const std::string& undo = "null") {
    return R"({"itemId":"mem-1","text":")" + text + R"(","state":"kept","undoToken":)" + undo + "}";
  };
  auto correction = [](const std::string& summary, const std::string& undo = "\"undo-1\"") {
    return R"({"summary":")" + summary + R"(","undoToken":)" + undo + R"(,"state":"applied"})";
  };
  const std::string written = "\"memory-written\"";
  const std::string forgotten = "\"memory-forgotten\"";
  const std::string corrected = "\"activity-corrected\"";
  struct Row {
    std::string body;
    std::string expected;
  } rows[] = {
      {page(message("x") + "," + tool("x", "finished", "null")), "ok"},
      {page(message("x") + "," + message("x")), "invalid_timeline_page"},
      {page(tool("x", "unknown", "null") + "," + tool("x", "finished", "null")), "invalid_timeline_page"},
      {page(message("x", R"(,"extra":1)")), "invalid_timeline_page"},
      {page(R"({"kind":"note","id":"n1"})"), "invalid_timeline_page"},
      {page("", "\"\""), "invalid_timeline_page"},
      {page("", "\"a=b\""), "invalid_timeline_page"},
      {page("", "\"c-2\""), "ok"},
      {page(tool("t", "failed", written)), "invalid_timeline_page"},
      {page(tool("t", "failed", "null")), "ok"},
      {page(R"({"kind":"tool-event","id":"t","createdAt":5,"status":"finished"})"), "invalid_timeline_page"},
      {page(tool("t", "finished", written)), "ok"},
      {page(tool("t", "finished", written, R"(,"memory":)" + memory("note"))), "ok"},
      {page(tool("t", "finished", written, R"(,"memory":null)")), "invalid_timeline_page"},
      {page(tool("t", "finished", forgotten)), "invalid_timeline_page"},
      {page(tool("t", "finished", forgotten, R"(,"memory":)" + memory("note", "\"undo-9\""))), "ok"},
      {page(tool("t", "finished", corrected, R"(,"correction":)" + correction("fixed"))), "ok"},
      {page(tool("t", "finished", corrected,
                 R"(,"correction":)" + correction("fixed") + R"(,"memory":)" + memory("note"))),
       "invalid_timeline_page"},
      {page(tool("t", "finished", "null", R"(,"memory":)" + memory("note"))), "invalid_timeline_page"},
      {page(tool("t", "finished", written, R"(,"memory":)" + memory(std::string(300, 'n')))), "ok"},
      {page(tool("t", "finished", written, R"(,"memory":)" + memory(std::string(301, 'n')))), "invalid_timeline_page"},
      {page(tool("t", "finished", written, R"(,"memory":)" + memory(" \\u0085\\n"))), "invalid_timeline_page"},
      {page(tool("t", "finished", written, R"(,"memory":)" + memory("a\\u0000b"))), "invalid_timeline_page"},
      {page(tool("t", "finished", written, R"(,"memory":)" + memory("note", "\"\""))), "invalid_timeline_page"},
      {page(tool("t", "finished", corrected, R"(,"correction":)" + correction(" "))), "ok"},
      {page(tool("t", "finished", corrected, R"(,"correction":)" + correction(""))), "invalid_timeline_page"},
      {page(tool("t", "finished", corrected, R"(,"correction":)" + correction(std::string(1001, 's')))),
       "invalid_timeline_page"},
      {page(tool("t", "finished", corrected, R"(,"correction":)" + correction("fixed", "null"))),
       "invalid_timeline_page"},
      {R"({"generation":"gen_other","items":[],"nextCursor":null})", "binding_mismatch"},
  };
  for (const Row& row : rows) {
    answer("v1/chat/timeline", row.body);
    EXPECT_EQ(outcomeOf(executor, chat.timeline(20, std::nullopt, std::nullopt, std::nullopt)), row.expected)
        << row.body.substr(0, 200);
  }
  std::string many;
  for (int i = 0; i < 201; ++i) many += (i ? "," : "") + tool("t" + std::to_string(i), "finished", "null");
  answer("v1/chat/timeline", page(many));
  EXPECT_EQ(outcomeOf(executor, chat.timeline(200, std::nullopt, std::nullopt, std::nullopt)), "invalid_timeline_page");
}

// A page served from the cache on a 304 passes the same checks as a fresh
// one: here both fail, because the stored page is of another generation.
TEST_F(ChatReadsTest, TimelineNotModifiedIsCheckedLikeAFreshPage) {
  FakeAnswer good =
      FakeAnswer::withRaw(withGeneration(R"({"generation":"$G","items":[],"nextCursor":"c-1"})", generation()));
  good.etag = "\"v1\"";
  backend.setDefault("v1/chat/timeline", good);
  ChatTimelinePage first = runToEnd(executor, chat.timeline(20, std::nullopt, std::nullopt, std::nullopt));
  ChatTimelinePage second = runToEnd(executor, chat.timeline(20, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(second, first);
  EXPECT_EQ(backend.requests().back().status, 304);
  EXPECT_EQ(*backend.requests().back().header("If-None-Match"), "\"v1\"");

  FakeAnswer stale = FakeAnswer::withRaw(R"({"generation":"gen_old","items":[],"nextCursor":null})");
  stale.etag = "\"v2\"";
  backend.setDefault("v1/chat/timeline", stale);
  EXPECT_EQ(outcomeOf(executor, chat.timeline(7, std::nullopt, std::nullopt, std::nullopt)), "binding_mismatch");
  EXPECT_EQ(outcomeOf(executor, chat.timeline(7, std::nullopt, std::nullopt, std::nullopt)), "binding_mismatch");
  EXPECT_EQ(backend.requests().back().status, 304);
}

TEST_F(ChatReadsTest, ReplySuggestions) {
  for (const std::string& bad :
       {std::string("a/b"), std::string("a.b"), std::string("a b"), std::string(), std::string(129, 'o')}) {
    EXPECT_EQ(outcomeOf(executor, chat.replySuggestions(bad)), "invalid_chat_wire") << bad;
  }
  EXPECT_EQ(requestCount(), 0u);
  auto list = [](int count) {
    std::string items;
    for (int i = 0; i < count; ++i) items += (i ? "," : "") + std::string(R"({"text":"sure","move":"answer"})");
    return "[" + items + "]";
  };
  struct Row {
    std::string body;
    std::string expected;
  } rows[] = {
      {R"({"operationId":"op-1","status":"pending"})", "ok"},
      {R"({"operationId":"op-1","status":"none"})", "ok"},
      {R"({"operationId":"op-1","status":"pending","replySuggestions":[]})", "invalid_chat_wire"},
      {R"({"operationId":"op-1","status":"none","replySuggestions":null})", "invalid_chat_wire"},
      {R"({"operationId":"op-1","status":"ready"})", "invalid_chat_wire"},
      {R"({"operationId":"op-1","status":"ready","replySuggestions":)" + list(0) + "}", "invalid_chat_wire"},
      {R"({"operationId":"op-1","status":"ready","replySuggestions":)" + list(1) + "}", "invalid_chat_wire"},
      {R"({"operationId":"op-1","status":"ready","replySuggestions":)" + list(2) + "}", "ok"},
      {R"({"operationId":"op-1","status":"ready","replySuggestions":)" + list(4) + "}", "ok"},
      {R"({"operationId":"op-1","status":"ready","replySuggestions":)" + list(5) + "}", "invalid_chat_wire"},
      {R"({"operationId":"OP-1","status":"none"})", "binding_mismatch"},
      {R"({"operationId":"op-1","status":"Ready"})", "reader"},
      {R"({"operationId":"op-1"})", "reader"},
  };
  for (const Row& row : rows) {
    answer("v1/reply-suggestions/op-1", row.body);
    EXPECT_EQ(outcomeOf(executor, chat.replySuggestions("op-1")), row.expected) << row.body;
  }
  EXPECT_EQ(lastQuery(), "generation=" + generation());
  EXPECT_FALSE(backend.requests().back().header("Content-Type"));

  // An endpoint with a path keeps it in front of the route.
  BackendChat based(makeClient(backend.origin() + "/api/base"));
  answer("api/base/v1/reply-suggestions/op-1", R"({"operationId":"op-1","status":"none"})");
  EXPECT_EQ(outcomeOf(executor, based.replySuggestions("op-1")), "ok");
  EXPECT_EQ(backend.requests().back().path, "/api/base/v1/reply-suggestions/op-1");
  EXPECT_EQ(lastQuery(), "generation=" + generation());
}

TEST_F(ChatReadsTest, Progress) {
  const PendingChat pending{makeClient()->binding(), "op-1", "hi", std::nullopt, std::nullopt};
  auto progress = [](const std::string& more, const std::string& revision = "3",
                     const std::string& operationId = "op-1") {
    return R"({"generation":"$G","operationId":")" + operationId + R"(","status":"running","revision":)" + revision +
           more + "}";
  };
  struct Row {
    std::string body;
    std::string expected;
  } rows[] = {
      {progress(R"(,"presenceIntent":null)"), "ok"},
      {progress(R"(,"presenceIntent":"thoughtful")"), "ok"},
      {progress(""), "invalid_chat_wire"},
      {progress(R"(,"presenceIntent":null,"eta":4)"), "invalid_chat_wire"},
      {progress(R"(,"presenceIntent":null)", "9007199254740991"), "ok"},
      {progress(R"(,"presenceIntent":null)", "9007199254740992"), "invalid_chat_progress"},
      {progress(R"(,"presenceIntent":null)", "-1"), "invalid_chat_progress"},
      {progress(R"(,"presenceIntent":null)", "3", "op-2"), "invalid_chat_progress"},
      {progress(R"(,"presenceIntent":"bored")"), "reader"},
      {R"({"generation":"$G","operationId":"op-1","status":"done","revision":1,"presenceIntent":null})", "reader"},
      {R"({"generation":"gen_9","operationId":"op-1","status":"queued","revision":1,"presenceIntent":null})",
       "invalid_domain_response"},
  };
  for (const Row& row : rows) {
    answer("v1/chat/progress", row.body);
    EXPECT_EQ(outcomeOf(executor, chat.progress(pending)), row.expected) << row.body;
  }
  EXPECT_EQ(lastQuery(), "generation=" + generation() + "&operationId=op-1");
  // The ids' rules, where the transport's generation check cannot reach.
  for (auto [id, expected] :
       std::vector<std::pair<std::string, std::string>>{{std::string(128, 'o'), "ok"},
                                                        {std::string(129, 'o'), "invalid_chat_progress"},
                                                        {"", "invalid_chat_progress"},
                                                        {"a.b", "invalid_chat_progress"},
                                                        {"a b", "invalid_chat_progress"},
                                                        {"\u00e9", "invalid_chat_progress"}}) {
    for (const char* field : {"generation", "operationId"}) {
      JSONValue value = parseJSON(R"({"generation":"g","operationId":"o","status":"queued","revision":0,)"
                                  R"("presenceIntent":null})");
      value.mutableObject()->insert_or_assign(field, JSONValue(id));
      std::string got = "ok";
      try {
        ChatProgress::read(value);
      } catch (const BackendFailure& f) {
        got = f.code();
      }
      EXPECT_EQ(got, expected) << field << " " << id.size();
    }
  }
  // A chat journaled under an earlier generation is refused before sending.
  const std::size_t before = requestCount();
  PendingChat earlier = pending;
  earlier.binding.generation = "gen_0";
  EXPECT_EQ(outcomeOf(executor, chat.progress(earlier)), "binding_mismatch");
  EXPECT_EQ(requestCount(), before);
}

// The fake backend's chat jobs and read defaults are what the client reads.
TEST_F(ChatReadsTest, FakeChatJobsAnswerAsTheClientReads) {
  std::shared_ptr<BackendClient> client = makeClient();
  auto send = [&](const std::string& method, const std::string& url, std::optional<std::string> body) {
    HttpRequest request = BackendClient::standardRequest(method, url, client->token(), "en-US", std::move(body));
    return runToEnd(executor, BackendClient::response(std::move(request), client->session(), true, 1048576, nullptr));
  };
  // Scripted over HTTP, as a run of the fake backend program would.
  JSONValue listed = parseJSON(send("POST", backend.origin() + "/_fake/chat/jobs",
                                    R"({"operationId":"op-1","statuses":["queued","completed"]})"));
  EXPECT_EQ(*listed.find("operationId"), JSONValue("op-1"));

  const std::string body = writeJSON(ChatSubmit::make("op-1", generation(), "hi").json());
  const std::string jobs = appendingPathComponent(client->binding().endpoint, "v1/chat/jobs");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ChatReceipt::read(parseJSON(send("POST", jobs, body))).status, ChatReceipt::Status::queued);
  }
  const PendingChat pending{client->binding(), "op-1", "hi", std::nullopt, std::nullopt};
  EXPECT_EQ(runToEnd(executor, chat.progress(pending)).revision, 0);
  EXPECT_EQ(runToEnd(executor, chat.replySuggestions("op-1")).status, ReplySuggestionsView::Status::pending);
  ChatReceipt done = ChatReceipt::read(parseJSON(send("GET", jobs + "/op-1", std::nullopt)));
  EXPECT_EQ(done.status, ChatReceipt::Status::completed);
  EXPECT_EQ(runToEnd(executor, chat.progress(pending)).revision, 1);
  EXPECT_EQ(runToEnd(executor, chat.replySuggestions("op-1")).replySuggestions, done.result->replySuggestions);
  EXPECT_EQ(runToEnd(executor, chat.currentSpeech()), std::nullopt);
  // The completed job's message and its reply, in the timeline and in the
  // history alike.
  EXPECT_EQ(runToEnd(executor, chat.timeline(10, std::nullopt, std::nullopt, std::nullopt)).items.size(), 2u);
  const ChatHistoryPage history = runToEnd(executor, chat.history(10, std::nullopt, std::nullopt));
  ASSERT_EQ(history.messages.size(), 2u);
  EXPECT_EQ(history.messages[0].content, "hi");
  EXPECT_EQ(history.messages[1].role, ChatHistoryPage::Message::Role::assistant);

  std::optional<fake::FakeChatJobs::Job> job = backend.chatJobs().job("op-1");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->posts, 1);
  EXPECT_EQ(job->duplicates, 1);
  JSONValue counters = parseJSON(send("GET", backend.origin() + "/_fake/chat/jobs", std::nullopt));
  EXPECT_EQ(*counters.find("jobs")->values().front().find("duplicates"), JSONValue(1));

  std::optional<BackendFailure> unknown = failureOf<BackendFailure>(executor, [&]() -> Task<std::string> {
    HttpRequest request = BackendClient::standardRequest("GET", jobs + "/op-9", client->token(), "en-US");
    return BackendClient::response(std::move(request), client->session(), true, 1048576, nullptr);
  }());
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->code(), "operation_not_found");
  EXPECT_EQ(unknown->status(), 404);
  expectNoViolations();
}

}  // namespace
}  // namespace kw::testing
