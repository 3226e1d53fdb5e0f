#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/backend/chat/engine/ChatEngineFixture.h"
#include "tests/backend/failure/BackendFailureTesting.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;
using platform::FakeItemStore;
using Strings = std::vector<std::string>;

constexpr auto query = ChatRecovery::query;
constexpr auto nextPending = ChatRecovery::nextPending;

// One row per way a submit or a read-back can go: what the backend and the
// vault are made to do, the call, how it ends, which job requests it sent
// and what the vault still lists as pending afterwards.
TEST(ChatEngine, SubmitAndReadBackTable) {
  const std::string id = "op-1";
  const std::string post = "POST v1/chat/jobs";
  const std::string get = "GET v1/chat/jobs/op-1";
  enum class Call { submit, receipt };
  struct Row {
    const char* name;
    std::function<void(ChatWorld&)> arrange;
    Call call;
    ChatOutcome expected;
    Strings requests;
    Strings pendingAfter;
  };
  const std::vector<Row> rows = {
      {"final receipt to the post",
       [&](auto& t) { t.backend.chatJobs().script(id, {"completed"}); },
       Call::submit,
       {},
       {post},
       {}},
      {"non-final receipt ends after one request", [](auto&) {}, Call::submit, {}, {post}, {id}},
      {"failed pending save sends nothing",
       [&](auto& t) { t.store->fail(FakeItemStore::Call::add, -4, t.item(":operation:", id)); },
       Call::submit,
       failed("vault_access_failed"),
       {},
       {}},
      {"500 to the post",
       [](auto& t) { t.backend.script("v1/chat/jobs", FakeAnswer::error(500, "backend_down")); },
       Call::submit,
       failed("backend_down", 500, true, query),
       {post},
       {id}},
      {"2xx that is no receipt",
       [](auto& t) {
         t.backend.script("v1/chat/jobs", FakeAnswer::withJSON(JSONValue::object({{"ok", true}})));
       },
       Call::submit,
       failed("invalid_receipt", std::nullopt, true, query),
       {post},
       {id}},
      {"receipt of another generation",
       [&](auto& t) {
         t.backend.script("v1/chat/jobs", FakeAnswer::withJSON(JSONValue::object(
                                              {{"operationId", id}, {"generation", "gen_9"}, {"status", "queued"}})));
       },
       Call::submit,
       failed("invalid_receipt", std::nullopt, true, query),
       {post},
       {id}},
      {"lost answer",
       [](auto& t) { t.backend.script("v1/chat/jobs", FakeAnswer::of(FakeAnswer::Fault::closeUnanswered)); },
       Call::submit,
       failed("backend_unreachable", std::nullopt, true, query),
       {post},
       {id}},
      {"final receipt that cannot be recorded",
       [&](auto& t) {
         t.backend.chatJobs().script(id, {"completed"});
         t.store->fail(FakeItemStore::Call::add, -4, t.item(":terminal:", id));
       },
       Call::submit,
       failed("receipt_not_persisted", std::nullopt, true, query),
       {post},
       {id}},
      {"consent refused",
       [](auto& t) { t.backend.script("v1/chat/jobs", FakeAnswer::error(403, "model_sharing_not_authorized")); },
       Call::submit,
       failed("model_sharing_not_authorized", 403),
       {post},
       {}},
      {"another 403 to the post",
       [](auto& t) { t.backend.script("v1/chat/jobs", FakeAnswer::error(403, "forbidden")); },
       Call::submit,
       failed("forbidden", 403),
       {post},
       {id}},
      {"read-back of a job the backend does not know",
       [&](auto& t) { t.run(t.vault->save(t.pending(id))); },
       Call::receipt,
       failed("operation_not_found", 404, false, nextPending),
       {get},
       {id}},
      {"consent refusal to a read-back passes as it came",
       [&](auto& t) {
         t.run(t.vault->save(t.pending(id)));
         t.backend.script("v1/chat/jobs/op-1", FakeAnswer::error(403, "model_sharing_not_authorized"));
       },
       Call::receipt,
       failed("model_sharing_not_authorized", 403),
       {get},
       {id}},
      {"read-back of a running job",
       [&](auto& t) {
         t.run(t.chat.submit(t.pending(id)));
         t.backend.clearRequests();
       },
       Call::receipt,
       {},
       {get},
       {id}},
      {"read-back to the final receipt",
       [&](auto& t) {
         t.backend.chatJobs().script(id, {"running", "failed"});
         t.run(t.chat.submit(t.pending(id)));
         t.backend.clearRequests();
       },
       Call::receipt,
       {},
       {get},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChatWorld w;
    row.arrange(w);
    Task<ChatReceipt> call = row.call == Call::submit ? w.chat.submit(w.pending(id)) : w.chat.receipt(w.pending(id));
    EXPECT_EQ(w.outcome(std::move(call)), row.expected);
    EXPECT_EQ(w.jobRequests(), row.requests);
    EXPECT_EQ(w.pendingIds(), row.pendingAfter);
    for (const auto& request : w.backend.requests()) {
      EXPECT_TRUE(request.violations.empty()) << request.route << ": " << request.violations.front();
    }
  }
}

// Invalidating the running calls: a call learns of it at its next rules
// step, so it ends after whatever it is doing at that moment.
TEST(ChatEngine, InvalidationDuringThePostEndsWithInvalidReceipt) {
  ChatWorld w;
  w.backend.chatJobs().answerPostWith("op-1", [] {
    FakeAnswer answer;
    answer.held = true;
    return answer;
  }());
  auto call = spawn(w.executor, w.chat.submit(w.pending("op-1")));
  w.executor.runUntilIdle();  // journaled, and the post on its way
  ASSERT_TRUE(w.backend.waitForRequests(1));
  w.chat.invalidateChatCalls();
  w.backend.release();
  ASSERT_TRUE(w.executor.runUntil([&] { return call.isDone(); }));
  EXPECT_EQ(outcomeOf(call), failed("invalid_receipt", std::nullopt, true));
  // A call that starts afterwards is current again.
  EXPECT_EQ(w.run(w.chat.nextPendingOperation({}))->operationId, "op-1");
}

// A submit cancelled while its post is on the way cannot know whether the
// job exists: it ends as a lost answer, to be read back.
TEST(ChatEngine, CancellingDuringThePostLeavesTheChatToReadBack) {
  ChatWorld w;
  FakeAnswer held;
  held.held = true;
  w.backend.chatJobs().answerPostWith("op-1", held);
  auto call = spawn(w.executor, w.chat.submit(w.pending("op-1")));
  w.executor.runUntilIdle();
  ASSERT_TRUE(w.backend.waitForRequests(1));
  call.cancel();
  ASSERT_TRUE(w.executor.runUntil([&] { return call.isDone(); }));
  EXPECT_EQ(outcomeOf(call), failed("cancelled_locally", std::nullopt, true, query));
  w.backend.release();
  EXPECT_EQ(w.pendingIds(), Strings{"op-1"});
  EXPECT_EQ(w.run(w.chat.receipt(w.pending("op-1"))).status, ChatReceipt::Status::running);
  EXPECT_EQ(w.jobRequests(), (Strings{"POST v1/chat/jobs", "GET v1/chat/jobs/op-1"}));
}

TEST(ChatEngine, InvalidationDuringTheSaveEndsStaleAfterIt) {
  ChatWorld w{WorkLauncher{}};
  auto gate = w.store->block(FakeItemStore::Call::add, w.item(":operation:", "op-1"));
  auto call = spawn(w.executor, w.chat.submit(w.pending("op-1")));
  w.executor.runUntilIdle();  // the save is on its way to the keychain
  gate->waitUntilEntered();
  w.chat.invalidateChatCalls();
  gate->release();
  ASSERT_TRUE(w.executor.runUntil([&] { return call.isDone(); }));
  EXPECT_EQ(outcomeOf(call), failed("stale_chat_invocation", std::nullopt, true));
  EXPECT_TRUE(w.jobRequests().empty());
  EXPECT_EQ(w.pendingIds(), Strings{"op-1"});  // saved, never posted: a read-back settles it
}

// A call cancelled while the final receipt is on its way to the keychain
// ends as the cancellation the vault reports, not as a receipt that could
// not be kept: nobody is left to follow the chat, and the write goes on.
TEST(ChatEngine, CancellingWhileTheFinalReceiptIsSavedEndsAsACancellation) {
  enum class Call { submit, receipt };
  for (Call kind : {Call::submit, Call::receipt}) {
    SCOPED_TRACE(kind == Call::submit ? "submit" : "read-back");
    ChatWorld w{WorkLauncher{}};
    if (kind == Call::receipt) {
      w.backend.chatJobs().script("op-1", {"queued", "completed"});
      w.run(w.chat.submit(w.pending("op-1")));
    } else {
      w.backend.chatJobs().script("op-1", {"completed"});
    }
    auto gate = w.store->block(FakeItemStore::Call::add, w.item(":terminal:", "op-1"));
    auto call = spawn(w.executor, kind == Call::submit ? w.chat.submit(w.pending("op-1"))
                                                       : w.chat.receipt(w.pending("op-1")));
    // The keychain work runs on threads of its own: the executor is run
    // until the receipt's add waits at the gate.
    for (int round = 0; round < 600 && !gate->entered(); ++round) {
      w.executor.runUntil([&] { return gate->entered(); }, std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(gate->entered());
    call.cancel();
    ASSERT_TRUE(w.executor.runUntil([&] { return call.isDone(); }));
    EXPECT_EQ(outcomeOf(call), failed("cancelled", std::nullopt, true));
    gate->release();
    w.store->waitUntilIdle();
    EXPECT_TRUE(w.pendingIds().empty());  // the receipt was kept after all
  }
}

TEST(ChatEngine, CommandsTheInterpreterDoesNotCarryOut) {
  ChatWorld w;
  const PendingChat chat = w.pending("op-1");
  struct Row {
    const char* commands;
    ChatOutcome expected;
  } rows[] = {
      {R"([{"type":"release_wait","operationId":"op-1"}])", failed("invalid_chat_rules")},
      {R"([{"type":7}])", failed("invalid_chat_rules")},
      {R"([{"operationId":"op-1"}])", failed("invalid_chat_rules")},
      {R"([])", failed("stale_chat_invocation", std::nullopt, true)},
      {R"([{"type":"show","error":"model_sharing_not_authorized"}])", failed("model_sharing_not_authorized", 403)},
      {R"([{"type":"show","receipt":null}])", failed("invalid_chat_rules", 403)},
      {R"([{"type":"write_journal","record":{"kind":"memo"}}])", failed("invalid_chat_rules")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.commands);
    ChatRules rules = w.chat.makeRules();
    EXPECT_EQ(w.outcome(w.chat.executeChat(chat, rules, parseJSON(row.commands).values())), row.expected);
  }
  EXPECT_TRUE(w.backend.requests().empty());
  EXPECT_EQ(w.store->writeCount(), 0);
}

TEST(ChatEngine, EntryCheckRefusesBeforeAnythingIsWritten) {
  ChatWorld w;
  BackendBinding other = w.binding();
  other.generation = "gen_0";
  const std::string units12000(12000, 'a');
  struct Row {
    PendingChat chat;
    std::string expected;
  } rows[] = {
      {PendingChat{other, "op-1", "hi", {}, {}}, "binding_mismatch"},
      {w.pending("op-1", " \n\t\u3000 \n"), "invalid_chat"},
      {w.pending("op-1", units12000), "ok"},
      {w.pending("op-2", units12000 + " "), "invalid_chat"},
      {w.pending("op-3", "\U0001F600" + std::string(11998, 'a')), "ok"},  // the emoji counts two units
      {w.pending("op-4", "\U0001F600" + std::string(11999, 'a')), "invalid_chat"},
      {w.pending(std::string(128, 'x'), "hi"), "ok"},
      {w.pending(std::string(129, 'x'), "hi"), "invalid_chat"},
      {w.pending("op.5", "hi"), "invalid_chat"},
      {w.pending("op-\u00e9", "hi"), "invalid_chat"},
      {w.pending("", "hi"), "invalid_chat"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chat.operationId.substr(0, 8) + " " + std::to_string(row.chat.text.size()));
    int writes = w.store->writeCount();
    try {
      w.chat.validate(row.chat);
      EXPECT_EQ("ok", row.expected);
    } catch (const BackendFailure& f) {
      EXPECT_EQ(f.code(), row.expected);
      EXPECT_EQ(w.outcome(w.chat.submit(row.chat)), failed(row.expected));
      EXPECT_EQ(w.store->writeCount(), writes);
    }
  }
  EXPECT_TRUE(w.backend.requests().empty());
}

TEST(ChatEngine, SubmitSendsTheChatSubmitBodyAndJournalsFirst) {
  ChatWorld w;
  PendingChat chat = w.pending("op-1", "  voice note \n");
  chat.inputSource = ChatSubmit::InputSource::voice;
  chat.suggestion = ChatSubmit::Suggestion{ChatSubmit::Suggestion::Move::tease};
  w.backend.chatJobs().script("op-1", {"completed"});
  ChatReceipt receipt = w.run(w.chat.submit(chat));
  EXPECT_EQ(receipt.status, ChatReceipt::Status::completed);
  ASSERT_TRUE(receipt.result);
  EXPECT_EQ(receipt.result->asideIntent, ChatPresenceIntent::warm);
  auto requests = w.backend.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(ChatSubmit::read(parseJSON(requests[0].body)),
            (ChatSubmit{"op-1", w.binding().generation, "  voice note \n", ChatSubmit::InputSource::voice,
                        ChatSubmit::Suggestion{ChatSubmit::Suggestion::Move::tease}}));
  EXPECT_TRUE(w.pendingIds().empty());
}

TEST(ChatEngine, WaitLimitsAndBudget) {
  for (auto [polls, interval] : std::vector<std::pair<std::int64_t, double>>{
           {0, 1}, {121, 1}, {3, -1}, {3, 5.5}, {3, std::numeric_limits<double>::infinity()}, {3, std::nan("")}}) {
    ChatWorld w;
    EXPECT_EQ(w.outcome(w.chat.wait(w.pending("op-1"), polls, interval)), failed("invalid_poll_limit"))
        << polls << " " << interval;
    EXPECT_TRUE(w.backend.requests().empty());
  }
  struct Row {
    const char* name;
    Strings statuses;  // the post's, then one per read-back
    std::int64_t maxPolls;
    double interval;
    ChatOutcome expected;
    std::size_t reads;
    Clock::Duration slept;
  } rows[] = {
      {"one poll, not final",
       {"queued", "running", "completed"},
       1,
       2.0,
       failed("outcome_unknown", std::nullopt, true),
       1,
       Clock::Duration::zero()},
      {"final on the second poll", {"queued", "running", "completed"}, 5, 2.0, {}, 2, std::chrono::seconds(2)},
      {"final on the first poll, no sleep", {"queued", "cancelled"}, 5, 2.0, {}, 1, Clock::Duration::zero()},
      {"budget spent",
       {"queued", "running"},
       3,
       0.5,
       failed("outcome_unknown", std::nullopt, true),
       3,
       std::chrono::seconds(1)},
      {"back to back", {"queued", "running", "waiting_device", "completed"}, 4, 0, {}, 3, Clock::Duration::zero()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChatWorld w;
    w.backend.chatJobs().script("op-1", row.statuses);
    w.run(w.chat.submit(w.pending("op-1")));
    const auto start = w.executor.clock().now();
    auto call = spawn(w.executor, w.chat.wait(w.pending("op-1"), row.maxPolls, row.interval));
    w.finish(call, std::chrono::milliseconds(500));
    EXPECT_EQ(outcomeOf(call), row.expected);
    EXPECT_EQ(w.backend.chatJobs().job("op-1")->reads, static_cast<int>(row.reads));
    EXPECT_EQ(w.executor.clock().now() - start, row.slept);
    const Strings requests = w.jobRequests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST v1/chat/jobs"), 1);
  }
}

// Scripts the answer to the cancel of op-1: a receipt for `operationId`.
void answerCancel(ChatWorld& w, const std::string& operationId, const std::string& status) {
  w.backend.script("v1/chat/jobs/op-1/cancel",
                   FakeAnswer::withJSON(JSONValue::object(
                       {{"operationId", operationId}, {"generation", w.binding().generation}, {"status", status}})));
}

TEST(ChatEngine, CancelTable) {
  struct Row {
    const char* name;
    std::function<void(ChatWorld&)> arrange;
    ChatOutcome expected;
    Strings pendingAfter;
  } rows[] = {
      {"cancelled", [](auto&) {}, {}, {}},
      {"answered 409",
       [](auto& w) { w.backend.script("v1/chat/jobs/op-1/cancel", FakeAnswer::error(409, "job_final")); },
       failed("job_final", 409),
       {"op-1"}},
      {"receipt of another operation",
       [](auto& w) { answerCancel(w, "op-2", "cancelled"); },
       failed("invalid_receipt", std::nullopt, true),
       {"op-1"}},
      {"not final yet", [](auto& w) { answerCancel(w, "op-1", "running"); }, {}, {"op-1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChatWorld w;
    w.run(w.chat.submit(w.pending("op-1")));
    row.arrange(w);
    const int writes = w.store->writeCount();
    EXPECT_EQ(w.outcome(w.chat.cancel(w.pending("op-1"))), row.expected);
    EXPECT_EQ(w.pendingIds(), row.pendingAfter);
    if (row.expected.code != "ok") {
      EXPECT_EQ(w.store->writeCount(), writes);  // a refused cancel leaves the vault alone
    }
    auto requests = w.backend.requests();
    EXPECT_EQ(requests.back().body, R"({"generation":")" + w.binding().generation + R"("})");
  }
}

TEST(ChatEngine, NextPendingOperationWalksTheJournalInIdOrder) {
  ChatWorld w;
  EXPECT_EQ(w.run(w.chat.nextPendingOperation({})), std::nullopt);
  for (const char* id : {"b-2", "a-1"}) w.run(w.vault->save(w.pending(id)));
  auto next = [&](std::set<std::string> excluding) {
    std::optional<PendingChat> chat = w.run(w.chat.nextPendingOperation(std::move(excluding)));
    return chat ? chat->operationId : std::string("none");
  };
  EXPECT_EQ(next({}), "a-1");
  EXPECT_EQ(next({"a-1"}), "b-2");
  EXPECT_EQ(next({"a-1", "b-2"}), "none");
  w.chat.invalidateChatCalls();
  EXPECT_EQ(next({}), "a-1");  // a call made after the invalidation is current
  EXPECT_TRUE(w.backend.requests().empty());

  w.store->fail(FakeItemStore::Call::list, -4, FakeItemStore::anyAccount(), 2);
  EXPECT_EQ(w.outcome(w.chat.pendingOperations()), failed("vault_access_failed"));
  EXPECT_EQ(w.outcome(w.chat.nextPendingOperation({})), failed("vault_access_failed"));
}

// The rules bridge, with a stand-in for the rules that records its input.
TEST(ChatRules, StepStampsEventsAndKeepsTheState) {
  ChatRulesInvocation counter;
  BackendBinding binding{"https://backend.example/base", "srv", "acct", "dev", "gen1"};
  std::string answer = R"({"state":{"n":1},"commands":[{"type":"x"}]})";
  JSONValue input;
  auto rules = [&](std::string_view text) {
    input = parseJSON(text);
    return answer;
  };
  ChatRules before(binding, counter, rules);
  EXPECT_EQ(before.state(), parseJSON(ChatRules::emptyState));
  before.step("send", {{"type", "forged"}, {"invocation", 99}, {"binding", "forged"}, {"operation", 1}});
  EXPECT_EQ(*input.find("event")->find("type"), JSONValue("send"));
  EXPECT_EQ(*input.find("event")->find("invocation"), JSONValue(0));
  EXPECT_EQ(*input.find("invocation"), JSONValue(0));
  EXPECT_EQ(*input.find("event")->find("binding"), ChatRules::bindingJSON(binding));
  EXPECT_EQ(*input.find("state"), parseJSON(ChatRules::emptyState));
  EXPECT_EQ(ChatRules::bindingJSON(binding),
            parseJSON(R"({"endpoint":"https://backend.example/base","serverId":"srv","accountId":"acct",)"
                      R"("deviceId":"dev","generation":"gen1"})"));
  EXPECT_EQ(before.state(), parseJSON(R"({"n":1})"));

  counter.advance();
  before.step("query", {});
  EXPECT_EQ(*input.find("event")->find("invocation"), JSONValue(0));
  EXPECT_EQ(*input.find("invocation"), JSONValue(1));
  ChatRules after(binding, counter, rules);
  after.step("query", {});
  EXPECT_EQ(*input.find("event")->find("invocation"), JSONValue(1));

  answer = R"({"error":"invalid_input"})";
  EXPECT_EQ(failureCodeOf([&] { before.step("query", {}); }), "invalid_chat_rules");
  EXPECT_EQ(before.state(), parseJSON(R"({"n":1})"));
  answer = R"({"commands":[]})";
  before.step("query", {});
  EXPECT_TRUE(before.state().isNull());

  after.restart({});
  EXPECT_EQ(*input.find("event")->find("journal"), JSONValue(JSONValue::Array{}));
}

// Against the real rules: an invalidated value gets nothing, a new one does.
TEST(ChatRules, TheRealRulesIgnoreAStaleCall) {
  ChatRulesInvocation counter;
  BackendBinding binding{"https://backend.example/base", "srv", "acct", "dev", "gen1"};
  PendingChat chat{binding, "op-1", "hi", std::nullopt, std::nullopt};
  ChatRules stale(binding, counter);
  counter.advance();
  EXPECT_TRUE(stale.step("send", {{"operation", ChatRules::json(chat)}}).empty());
  ChatRules fresh(binding, counter);
  std::vector<JSONValue> commands = fresh.step("send", {{"operation", ChatRules::json(chat)}});
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(*commands[0].find("type"), JSONValue("write_journal"));
  std::vector<JSONValue> restart = ChatRules(binding, counter).restart({chat});
  ASSERT_EQ(restart.size(), 1u);
  EXPECT_EQ(*restart[0].find("method"), JSONValue("GET"));
  EXPECT_EQ(*restart[0].find("path"), JSONValue("/v1/chat/jobs/op-1"));
}

}  // namespace
}  // namespace kw::testing
