#include <curl/curl.h>

#include <chrono>
#include <atomic>
#include <thread>
#include <stdexcept>

#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "tests/features/agenthooks/ReceiverFixture.h"

namespace kw {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::HookClient;
using testing::ReceiverFixture;

class AgentHookReceiverTest : public ReceiverFixture {};

const std::string kLine = "POST /agent-hooks/event HTTP/1.1\r\n";
const std::string kEvent = R"({"cwd":"/work/app"})";

const std::string kAccepted =
    "HTTP/1.1 202 Result\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: 31\r\n\r\n"
    R"({"ok":true,"result":"accepted"})";
const std::string kInvalidWorkspace =
    "HTTP/1.1 202 Result\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n"
    R"({"ok":true,"result":"invalid_workspace"})";
const std::string kIntakeOff =
    "HTTP/1.1 204 Result\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: 0\r\n\r\n";

std::string refused(int status) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Result\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: 24\r\n\r\n"
         R"({"ok":false,"result":""})";
}

std::string bearer() { return "Authorization: Bearer " + ReceiverFixture::kToken + "\r\n"; }

// A request as the hook script sends it, with `headers` (each line ending in
// CRLF) in place of the usual ones after the request line.
std::string raw(const std::string& line, const std::string& headers, const std::string& body) {
  return line + headers + "\r\n" + body;
}

std::string length(std::size_t bytes) { return "Content-Length: " + std::to_string(bytes) + "\r\n"; }

std::string hookRequest(const std::string& body, const std::string& extra = "") {
  return raw(kLine, "Host: 127.0.0.1\r\nContent-Type: application/json\r\n" + bearer() + extra + length(body.size()),
             body);
}

// An event of exactly `bytes` bytes.
std::string eventOfSize(std::size_t bytes) {
  const std::string open = R"({"cwd":"/work/app","pad":")";
  const std::string close = R"("})";
  return open + std::string(bytes - open.size() - close.size(), 'x') + close;
}

// A request whose header block (everything before the blank line) is
// exactly `block` bytes long.
std::string requestWithBlock(std::size_t block, const std::string& body) {
  const std::string fixed = kLine + bearer() + length(body.size()) + "X-Pad: ";
  // The block ends before the last header line's CRLF.
  return fixed + std::string(block - fixed.size(), 'p') + "\r\n\r\n" + body;
}

std::vector<std::string> splitEvery(const std::string& bytes, std::size_t size) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += size) pieces.push_back(bytes.substr(at, size));
  return pieces;
}

TEST_F(AgentHookReceiverTest, AnswersEachRequestWithItsStatusAndExactReply) {
  const std::string good = hookRequest(kEvent);
  const std::size_t blankLine = good.find("\r\n\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string reply;
    bool intakeOn = true;
    bool endStream = false;  // the client closes its side after the last piece
  };
  const std::vector<Case> cases = {
      {"one piece", {good}, kAccepted},
      {"in 3-byte packets", splitEvery(good, 3), kAccepted},
      {"split inside the blank line", {good.substr(0, blankLine + 3), good.substr(blankLine + 3)}, kAccepted},
      {"an empty object", {hookRequest("{}")}, kInvalidWorkspace},
      {"header block of 4096 bytes", {requestWithBlock(4096, kEvent)}, kAccepted},
      {"header block of 4097 bytes", {requestWithBlock(4097, kEvent)}, refused(400)},
      {"4097 bytes and no blank line yet", {requestWithBlock(5000, kEvent).substr(0, 4097)}, refused(400)},
      {"stream ends before the blank line", {good.substr(0, blankLine)}, refused(400), true, true},
      {"20480 bytes in all", {requestWithBlock(4096, eventOfSize(20480 - 4100))}, kAccepted},
      {"20481 bytes in all, header block complete",
       {requestWithBlock(4096, eventOfSize(20481 - 4100))},
       refused(413)},
      {"body of 16384 bytes", {hookRequest(eventOfSize(16384))}, kAccepted},
      {"declared length 16385", {hookRequest(eventOfSize(16385))}, refused(413)},
      {"GET", {raw("GET /agent-hooks/event HTTP/1.1\r\n", bearer() + length(kEvent.size()), kEvent)}, refused(404)},
      {"HTTP/1.0", {raw("POST /agent-hooks/event HTTP/1.0\r\n", bearer() + length(kEvent.size()), kEvent)},
       refused(404)},
      {"a query", {raw("POST /agent-hooks/event?x=1 HTTP/1.1\r\n", bearer() + length(kEvent.size()), kEvent)},
       refused(404)},
      {"Content-Length in capitals", {raw(kLine, bearer() + "CONTENT-LENGTH: 19\r\n", kEvent)}, kAccepted},
      {"Content-Length with a plus sign", {raw(kLine, bearer() + "Content-Length: +19\r\n", kEvent)}, kAccepted},
      {"a header repeated in another case",
       {raw(kLine, bearer() + length(kEvent.size()) + "content-length: 19\r\n", kEvent)},
       refused(400)},
      {"nothing after the colon", {hookRequest(kEvent, "X-Agent:\r\n")}, refused(400)},
      {"only a space after the colon", {hookRequest(kEvent, "X-Agent: \r\n")}, kAccepted},
      {"a line without a colon", {hookRequest(kEvent, "X-Agent\r\n")}, refused(400)},
      {"a space before the colon", {raw(kLine, bearer() + "Content-Length : 19\r\n", kEvent)}, refused(413)},
      {"no Content-Length", {raw(kLine, bearer(), kEvent)}, refused(413)},
      {"negative Content-Length", {raw(kLine, bearer() + "Content-Length: -1\r\n", kEvent)}, refused(413)},
      {"Content-Length not a number", {raw(kLine, bearer() + "Content-Length: 19x\r\n", kEvent)}, refused(413)},
      {"Origin in any case, with the right token", {hookRequest(kEvent, "oRiGiN: http://localhost\r\n")},
       refused(413)},
      {"Transfer-Encoding", {hookRequest(kEvent, "Transfer-Encoding: chunked\r\n")}, refused(413)},
      {"intake off, wrong token",
       {raw(kLine, "Authorization: Bearer wrong\r\n" + length(kEvent.size()), kEvent)},
       kIntakeOff,
       false},
      {"lower-case bearer",
       {raw(kLine, "Authorization: bearer " + kToken + "\r\n" + length(kEvent.size()), kEvent)},
       refused(401)},
      {"no Authorization", {raw(kLine, length(kEvent.size()), kEvent)}, refused(401)},
      {"token with one more character",
       {raw(kLine, "Authorization: Bearer " + kToken + "x\r\n" + length(kEvent.size()), kEvent)},
       refused(401)},
      {"spaces around the value",
       {raw(kLine, "Authorization: \t Bearer " + kToken + "  \r\n" + length(kEvent.size()), kEvent)},
       kAccepted},
      {"body not JSON", {hookRequest("{cwd}")}, refused(400)},
      {"bytes beyond the declared length", {hookRequest(kEvent) + "x"}, refused(400)},
      {"stream ends inside the body", {hookRequest(kEvent).substr(0, good.size() - 3)}, refused(400), true, true},
      {"header block not UTF-8", {hookRequest(kEvent, "X-Agent: \xff\xfe\r\n")}, refused(400)},
  };
  start();
  std::size_t acceptedCount = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    enabled = c.intakeOn;
    auto client = connectClient();
    for (const auto& piece : c.pieces) deliver(*client, piece);
    if (c.endStream) client->finishSending();
    EXPECT_EQ(answer(*client), c.reply);
    EXPECT_FALSE(client->reset());
    if (c.reply.rfind("HTTP/1.1 202", 0) == 0) ++acceptedCount;
  }
  EXPECT_EQ(events.size(), acceptedCount);
  for (const auto& token : tokens) EXPECT_EQ(token, kToken);
}

TEST_F(AgentHookReceiverTest, AConnectionLivesFiveSecondsFromItsAcceptance) {
  start();
  auto silent = connectClient();
  auto trickling = connectClient();
  const std::string request = hookRequest(kEvent);
  for (int second = 0; second < 4; ++second) {
    deliver(*trickling, request.substr(second, 1));
    manual.advance(seconds(1));
  }
  manual.advance(milliseconds(999));
  EXPECT_FALSE(silent->poll());
  EXPECT_FALSE(trickling->poll());

  manual.advance(milliseconds(1));
  EXPECT_EQ(answer(*silent), "");
  EXPECT_EQ(answer(*trickling), "");
  EXPECT_TRUE(events.empty());
}

TEST_F(AgentHookReceiverTest, TheSeventeenthConnectionIsClosedAtOnce) {
  start();
  std::vector<std::unique_ptr<HookClient>> open;
  for (int i = 0; i < 16; ++i) open.push_back(connectClient());
  auto extra = connectClient();
  EXPECT_EQ(answer(*extra), "");
  for (auto& client : open) EXPECT_FALSE(client->poll());

  // The sixteen are served as usual, and once one is answered there is
  // room for a new one.
  deliver(*open[3], hookRequest(kEvent));
  EXPECT_EQ(answer(*open[3]), kAccepted);
  auto next = connectClient();
  deliver(*next, hookRequest(kEvent));
  EXPECT_EQ(answer(*next), kAccepted);
}

TEST_F(AgentHookReceiverTest, StopClosesEveryConnectionWithoutWaitingForItsPeer) {
  const std::uint16_t port = start();
  std::vector<std::unique_ptr<HookClient>> trickling;
  for (int i = 0; i < 16; ++i) {
    trickling.push_back(connectClient());
    deliver(*trickling.back(), kLine.substr(0, 10));
  }
  receiver->stop();
  for (auto& client : trickling) EXPECT_EQ(answer(*client), "");
  EXPECT_TRUE(receiver->stopped());
  EXPECT_FALSE(receiver->receiverURL());
  HookClient late(port);
  EXPECT_FALSE(late.connected());
  EXPECT_EQ(late.connectError(), ECONNREFUSED);
  // The connections' timers went with them.
  manual.runUntilIdle();
  EXPECT_EQ(manual.pendingTimers(), 0u);
}

TEST_F(AgentHookReceiverTest, EachStartListensOnANewPort) {
  make();
  EXPECT_TRUE(receiver->stopped());
  EXPECT_FALSE(receiver->receiverURL());
  const std::uint16_t first = start();
  EXPECT_FALSE(receiver->stopped());
  EXPECT_EQ(start(), first);  // already listening

  receiver->stop();
  const std::uint16_t second = start();
  EXPECT_NE(second, first);
  auto client = connectClient();
  deliver(*client, hookRequest(kEvent));
  EXPECT_EQ(answer(*client), kAccepted);
  HookClient old(first);
  EXPECT_FALSE(old.connected());
}

TEST_F(AgentHookReceiverTest, IntakeFailureAnswers503AndSlowIntakeStillTakesTheEvent) {
  start();
  intake = [](JSONValue, std::string) -> Task<std::string> {
    throw NativeError("workspace_check_failed");
    co_return "unreachable";
  };
  auto failing = connectClient();
  deliver(*failing, hookRequest(kEvent));
  EXPECT_EQ(answer(*failing), refused(503));

  // Intake that outlasts the connection: the hook sees the connection
  // close without a reply, and the event is taken all the same.
  intake = [this](JSONValue event, std::string) -> Task<std::string> {
    co_await sleep(seconds(6));
    events.push_back(event);
    co_return "accepted";
  };
  auto slow = connectClient();
  deliver(*slow, hookRequest(kEvent));
  manual.advance(seconds(5));
  EXPECT_EQ(answer(*slow), "");
  manual.advance(seconds(1));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], JSONValue::object({{"cwd", "/work/app"}}));
}

TEST_F(AgentHookReceiverTest, IntakeMayFinishAfterTheReceiverIsGone) {
  start();
  bool finished = false;
  intake = [&finished](JSONValue, std::string) -> Task<std::string> {
    co_await sleep(seconds(1));
    finished = true;
    co_return "accepted";
  };
  auto client = connectClient();
  deliver(*client, hookRequest(kEvent));
  receiver.reset();
  manual.advance(seconds(1));
  EXPECT_TRUE(finished);
  EXPECT_EQ(answer(*client), "");
}

// What curl, a client of the kind the hook script is, gets back.
struct CurlAnswer {
  long status = 0;
  std::string body;
};

CurlAnswer curlPost(const std::string& url, const std::vector<std::string>& headers, const std::string& body) {
  CurlAnswer answer;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return answer;
}

TEST_F(AgentHookReceiverTest, CurlGetsTheIntakesWordOrTheRefusal) {
  start();
  const std::string url = *receiver->receiverURL();
  const std::string json = "Content-Type: application/json";
  struct Case {
    std::vector<std::string> headers;
    long status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {{json, "Authorization: Bearer " + kToken}, 202, R"({"ok":true,"result":"invalid_workspace"})"},
      {{json, "Authorization: Bearer " + std::string(kToken.size(), 'w')}, 401, R"({"ok":false,"result":""})"},
      {{json, "Authorization: Bearer " + kToken, "Origin: http://example.com"}, 413, R"({"ok":false,"result":""})"},
  };
  for (const auto& c : cases) {
    CurlAnswer got;
    std::atomic<bool> done{false};
    std::thread client([&] {
      got = curlPost(url, c.headers, "{}");
      done = true;
      manual.post([] {});  // wakes the executor's wait to look again
    });
    const bool finished = manual.runUntil([&] { return done.load(); });
    client.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, c.body);
  }
}

}  // namespace
}  // namespace kw
