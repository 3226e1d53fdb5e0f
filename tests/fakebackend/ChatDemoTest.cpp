// The demo's chat, through the client's own chat engine and session over
// loopback: the canned replies and their rule, the model-sharing consent
// that chat turns wait for, failures injected by code, and a stop that
// reaches a job held running.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "backend/chat/engine/BackendChat.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "support/base/UUID.h"
#include "support/http/HttpSession.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/FakeChatReplies.h"

namespace kw::testing {
namespace {

// The rule, as a table: what each message is answered by, and in which
// script.
TEST(CannedChatReplies, TheRuleAnswersByTheMessageInItsScript) {
  const std::string longEnglish(150, 'a');
  std::string longChinese;
  for (int i = 0; i < 30; ++i) longChinese += "今天";  // 60 characters, no rule word
  struct Case {
    std::string message;
    const char* rule;
    bool chinese;
  };
  const std::vector<Case> cases = {
      {"Hello!", "greeting", false},
      {"  hey there  ", "greeting", false},
      {"你好呀", "greeting", true},
      {"在吗", "greeting", true},  // ends in 吗, yet a greeting comes first
      {"I'm so TIRED today.", "tiredness", false},
      {"Are you tired of me?", "tiredness", false},  // tiredness before a question
      {"今天好累", "tiredness", true},
      {"The boss moved the deadline again", "work", false},
      {"Hi, work was long", "work", false},  // work before a greeting
      {"加班到十点", "work", true},
      {"What are you reading?", "question", false},
      {"你在看什么书？", "question", true},
      {"你吃饭了吗", "question", true},
      {"真的呢", "question", true},
      {"Is it raining ? ", "question", false},
      {longEnglish, "long", false},
      {std::string(139, 'a'), "rotation", false},
      {longChinese, "long", true},
      {longChinese.substr(0, 59 * 3), "rotation", true},
      {"this is fine", "rotation", false},  // "this" holds no "hi", "rework" no "work"
      {"Time to rework the shelf", "rotation", false},
      {"Nice weather.", "rotation", false},
      {"好天气", "rotation", true},
      {"\xff\xfe?", "question", false},  // bytes that are no UTF-8 still get an answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const fake::FakeChatReply reply = fake::cannedChatReply(c.message, 0);
    EXPECT_EQ(reply.rule, c.rule);
    EXPECT_EQ(reply.chinese, c.chinese);
    // Chinese messages get Chinese text: its first byte starts a Han
    // character (E3 to E9), English text starts in ASCII.
    const auto first = static_cast<unsigned char>(reply.text.front());
    EXPECT_EQ(first >= 0xE3 && first <= 0xE9, c.chinese);
    const std::size_t open = reply.text.find("<aside>");
    ASSERT_NE(open, std::string::npos);
    EXPECT_GT(open, 0u) << "the aside follows the spoken part";
    EXPECT_EQ(reply.text.rfind("</aside>"), reply.text.size() - 8);
    EXPECT_TRUE(presence::intentNamed(reply.presenceIntent));
    EXPECT_TRUE(presence::intentNamed(reply.asideIntent));
  }
  // Plain messages take turns; the fourth comes round to the first.
  std::vector<std::string> turns;
  for (std::size_t turn = 0; turn < 4; ++turn) turns.push_back(fake::cannedChatReply("ok", turn).text);
  EXPECT_NE(turns[0], turns[1]);
  EXPECT_NE(turns[1], turns[2]);
  EXPECT_NE(turns[0], turns[2]);
  EXPECT_EQ(turns[3], turns[0]);
  // The rule's replies differ from one another.
  EXPECT_NE(fake::cannedChatReply("hello", 0).text, fake::cannedChatReply("why?", 0).text);
  EXPECT_NE(fake::cannedChatReply("tired", 0).text, fake::cannedChatReply("work", 0).text);
}

std::string failureCode(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    return failure.code() + (failure.status() ? " " + std::to_string(*failure.status()) : std::string());
  } catch (const std::exception& other) {
    return std::string("other: ") + other.what();
  }
}

// The demo scenario, a client with a vault on an in-memory item store, its
// chat engine and its session.
class ChatDemo : public ::testing::Test {
 protected:
  static void inlineWork(std::function<void()> job) { job(); }

  ChatDemo()
      : backend(fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json")),
        vault(KeychainBackendStore::make("Kelwick", "profile01", std::make_shared<platform::FakeItemStore>(),
                                         &inlineWork)),
        client(BackendClient::make(binding(), backend.account().tokens.front(), vault, HttpConfiguration{}, "en-US",
                                   nullptr)),
        chat(client),
        session(std::make_shared<NativeBackendSession>(client, backend.account().capabilities, nullptr, nullptr)) {}

  BackendBinding binding() const {
    const fake::FakeAccount account = backend.account();
    return BackendBinding::make(backend.endpoint(), account.serverId, account.accountId, account.deviceId,
                                account.generation);
  }

  PendingChat pending(std::string text) const { return PendingChat::make(binding(), makeUUID(), std::move(text)); }

  void agree() {
    backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) { routes.consentEnabled = true; });
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  template <class T>
  std::string failureOf(Task<T> task) {
    try {
      run(std::move(task));
      return "ok";
    } catch (...) {
      return failureCode(std::current_exception());
    }
  }

  // Submits the message and reads its job until it is final, moving
  // virtual time on while the client waits between reads.
  ChatReceipt turn(const PendingChat& message) {
    run(chat.submit(message));
    auto handle = spawn(executor, chat.wait(message, 20, 0.5));
    while (!handle.isDone()) {
      if (!executor.runUntil([&] { return handle.isDone() || executor.pendingTimers() > 0; })) break;
      if (!handle.isDone()) executor.advance(std::chrono::milliseconds(500));
    }
    return handle.get();
  }

  // A POST of `body` to a "/_fake/" route, or a GET without one: the
  // status and the answer.
  std::pair<int, JSONValue> control(const std::string& route, const std::string& body) {
    HttpRequest request;
    request.url = backend.origin() + route;
    request.method = "GET";
    if (!body.empty()) {
      request.method = "POST";
      request.body = body;
      request.headers.emplace_back("Content-Type", "application/json");
    }
    auto http = HttpSession::make({}, std::chrono::seconds(5), std::chrono::seconds(5));
    HttpResponse answer = run(fetch(http, std::move(request), 1 << 20));
    http->invalidateAndCancel();
    return {answer.head.status, parseJSON(answer.body)};
  }

  ManualExecutor executor;
  fake::FakeBackend backend;
  std::shared_ptr<KeychainBackendStore> vault;
  std::shared_ptr<BackendClient> client;
  BackendChat chat;
  std::shared_ptr<NativeBackendSession> session;
};

// Sharing starts off, so a turn is refused; agreeing under the record's
// revision lets turns through, and an agreement under a stale revision is
// refused without changing the record.
TEST_F(ChatDemo, TurnsWaitForTheSharingConsentWhichMovesOnByItsRevision) {
  const ModelSharingConsent off = run(session->modelSharingConsent());
  EXPECT_FALSE(off.enabled);
  EXPECT_EQ(failureOf(chat.submit(pending("Hello!"))), "model_sharing_not_authorized 403");

  EXPECT_EQ(failureOf(session->updateModelSharingConsent(true, off.revision + 1, makeUUID())),
            "consent_revision_conflict 409");
  EXPECT_FALSE(run(session->modelSharingConsent()).enabled);

  const ModelSharingConsent on = run(session->updateModelSharingConsent(true, off.revision, makeUUID()));
  EXPECT_TRUE(on.enabled);
  EXPECT_EQ(on.revision, off.revision + 1);
  // The revision the prompt showed is stale now.
  EXPECT_EQ(failureOf(session->updateModelSharingConsent(false, off.revision, makeUUID())),
            "consent_revision_conflict 409");
  EXPECT_EQ(run(session->modelSharingConsent()), on);

  const PendingChat message = pending("你好呀");
  const ChatReceipt done = turn(message);
  ASSERT_EQ(done.status, ChatReceipt::Status::completed);
  const fake::FakeChatReply expected = fake::cannedChatReply("你好呀", 0);
  EXPECT_EQ(done.result->text, expected.text);
  EXPECT_EQ(presence::rawValue(*done.result->asideIntent), expected.asideIntent);
  EXPECT_EQ(done.result->replySuggestions->front().text, "谢谢");
  // The timeline shows the exchange with the reply's presence intent.
  const std::vector<JSONValue> items = backend.chatTimeline().items();
  const JSONValue* reply = items.back().find("message");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->text("content", ""), expected.text);
  EXPECT_EQ(reply->text("presenceIntent", ""), expected.presenceIntent);
  EXPECT_EQ(items[items.size() - 2].find("message")->text("content", ""), "你好呀");
}

// Plain messages in a row get the rotation's replies in turn.
TEST_F(ChatDemo, PlainMessagesTakeTurns) {
  agree();
  std::vector<std::string> replies;
  for (const char* text : {"ok", "right", "sure"}) replies.push_back(turn(pending(text)).result->text);
  EXPECT_EQ(replies, (std::vector<std::string>{fake::cannedChatReply("ok", 0).text,
                                               fake::cannedChatReply("ok", 1).text,
                                               fake::cannedChatReply("ok", 2).text}));
}

// Every code of the composer's failure table, injected through the route
// control, reaches the client as the job's final failure with that code;
// "times" fails that many jobs, and the next one completes.
TEST_F(ChatDemo, AnInjectedCodeEndsTheJobWithThatCode) {
  agree();
  for (const char* code :
       {"model_sharing_not_authorized", "insufficient_quota", "credit_balance_exhausted", "wallet_suspended",
        "daily_limit_exceeded", "too_many_concurrent_requests", "backend_not_connected", "backend_unreachable",
        "response_interrupted", "network_error", "outcome_unknown", "operation_not_found", "provider_not_configured",
        "model_unavailable", "unauthorized", "session_missing", "device_revoked", "desktop_replaced",
        "some_new_code"}) {
    SCOPED_TRACE(code);
    const auto [status, answer] = control(
        "/_fake/routes", R"({"route":"v1/chat/jobs","jobFailure":{"code":")" + std::string(code) + R"("}})");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(answer.number("failingJobs", 0), 1);
    const ChatReceipt failed = turn(pending("hello"));
    ASSERT_EQ(failed.status, ChatReceipt::Status::failed);
    EXPECT_EQ(failed.error->code, code);
  }

  ASSERT_EQ(control("/_fake/routes", R"({"route":"v1/chat/jobs","jobFailure":{"code":"desktop_replaced","times":2}})")
                .first,
            200);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(turn(pending("hello")).error->code, "desktop_replaced");
  EXPECT_EQ(turn(pending("hello")).status, ChatReceipt::Status::completed);

  // Malformed injections are refused whole and inject nothing.
  for (const char* bad : {R"({"route":"v1/chat/jobs","jobFailure":{}})",
                          R"({"route":"v1/chat/jobs","jobFailure":{"code":"two words"}})",
                          R"({"route":"v1/chat/jobs","jobFailure":{"code":"x","times":0}})",
                          R"({"route":"v1/chat/jobs","jobFailure":{"code":"x","times":1.5}})",
                          R"({"route":"v1/chat/jobs","jobFailure":{"code":"x","times":1e300}})",
                          R"({"route":"v1/chat/jobs","jobFailure":"x"})",
                          R"({"route":"v1/session","jobFailure":{"code":"x"}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(control("/_fake/routes", bad).first, 400);
  }
  EXPECT_EQ(backend.chatJobs().failingJobs(), 0);
}

// A job held running stays so however often it is read, a stop reaches
// the cancel route and ends it, and letting go moves held jobs on.
TEST_F(ChatDemo, AStopReachesAJobHeldRunning) {
  agree();
  ASSERT_EQ(control("/_fake/chat/jobs", R"({"holdRunning":true})").first, 200);
  const PendingChat message = pending("Tell me a story");
  EXPECT_EQ(run(chat.submit(message)).status, ChatReceipt::Status::queued);
  for (int read = 0; read < 3; ++read) EXPECT_EQ(run(chat.receipt(message)).status, ChatReceipt::Status::running);

  EXPECT_EQ(run(chat.cancel(message)).status, ChatReceipt::Status::cancelled);
  EXPECT_EQ(backend.chatJobs().job(message.operationId)->cancels, 1);
  const JSONValue::Array listed = control("/_fake/chat/jobs", "").second.list("jobs");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().number("cancels", 0), 1);

  const PendingChat other = pending("And another");
  run(chat.submit(other));
  EXPECT_EQ(run(chat.receipt(other)).status, ChatReceipt::Status::running);
  ASSERT_EQ(control("/_fake/chat/jobs", R"({"holdRunning":false})").first, 200);
  EXPECT_EQ(run(chat.receipt(other)).status, ChatReceipt::Status::waitingDevice);
  EXPECT_EQ(backend.chatJobs().job(other.operationId)->cancels, 0);

  for (const char* bad : {"{}", R"({"holdRunning":"yes"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(control("/_fake/chat/jobs", bad).first, 400);
  }
}

TEST(ChatDemoScenario, AMalformedChatSectionFailsTheStart) {
  for (const char* bad : {R"({"chat":{"replies":"witty"}})", R"({"chat":{"requireSharingConsent":"yes"}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_ANY_THROW(fake::FakeBackend(fake::FakeScenario::fromJSON(parseJSON(bad))));
  }
}

}  // namespace
}  // namespace kw::testing
