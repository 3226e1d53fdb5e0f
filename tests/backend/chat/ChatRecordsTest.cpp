#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "backend/chat/ChatCancel.h"
#include "backend/chat/ChatHistoryPage.h"
#include "backend/chat/ChatProgress.h"
#include "backend/chat/ChatReceipt.h"
#include "backend/chat/ChatSubmit.h"
#include "backend/chat/ChatTimelinePage.h"
#include "backend/chat/ReplySuggestionsView.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "tests/backend/failure/BackendFailureTesting.h"

namespace kw {
namespace {

using testing::readOutcome;

constexpr const char* kWire = "invalid_chat_wire";

std::string receiptWith(const std::string& status, const std::string& more = "") {
  return R"({"operationId":"op-1","generation":"gen1","status":")" + status + "\"" + more + "}";
}

std::string suggestions(int count) {
  std::string list = "[";
  for (int i = 0; i < count; ++i) list += std::string(i ? "," : "") + R"({"text":"ok","move":"answer"})";
  return list + "]";
}

TEST(ChatReceipt, ReadsTheMemberSetItsStatusAllows) {
  const std::string result = R"(,"result":{"text":"hi"})";
  const std::string error = R"(,"error":{"code":"job_failed"})";
  struct Case {
    std::string json;
    std::string expected;
  } cases[] = {
      {receiptWith("queued"), "ok"},
      {receiptWith("queued", result), kWire},
      {receiptWith("running", R"(,"result":null)"), kWire},
      {receiptWith("completed", result), "ok"},
      {receiptWith("completed"), kWire},
      {receiptWith("completed", result + error), kWire},
      {receiptWith("failed", error), "ok"},
      {receiptWith("failed", R"(,"error":{"code":")" + std::string(96, 'c') + R"("})"), "ok"},
      {receiptWith("failed", R"(,"error":{"code":")" + std::string(97, 'c') + R"("})"), kWire},
      {receiptWith("failed", R"(,"error":{"code":"x","why":"y"})"), kWire},
      {receiptWith("cancelled"), "ok"},
      {receiptWith("cancelled", error), kWire},
      {receiptWith("cancelled", result), kWire},
      {receiptWith("waiting_device"), "ok"},
      {receiptWith("waitingDevice"), "reader"},
      {receiptWith("queued", R"(,"extra":1)"), kWire},
      {R"({"operationId":"op-1","generation":"gen1"})", "reader"},  // read before the member set
      {R"({"generation":"gen1","status":"queued"})", "reader"},
      {R"({"operationId":"op-1","status":"queued"})", "reader"},
      {R"({"operationId":"op.1","generation":"gen1","status":"queued"})", kWire},
      {R"({"operationId":"op-1","generation":"","status":"queued"})", kWire},
      // The result's own rules.
      {receiptWith("completed", R"(,"result":{"text":" \u3000\n"})"), kWire},
      {receiptWith("completed", R"(,"result":{"text":")" + std::string(20000, 'a') + R"("})"), "ok"},
      {receiptWith("completed", R"(,"result":{"text":"hi","replySuggestions":)" + suggestions(1) + "}"), kWire},
      {receiptWith("completed", R"(,"result":{"text":"hi","replySuggestions":)" + suggestions(2) + "}"), "ok"},
      {receiptWith("completed", R"(,"result":{"text":"hi","replySuggestions":)" + suggestions(4) + "}"), "ok"},
      {receiptWith("completed", R"(,"result":{"text":"hi","replySuggestions":)" + suggestions(5) + "}"), kWire},
      {receiptWith("completed", R"(,"result":{"text":"hi","replySuggestions":null})"), "reader"},
      {receiptWith("completed", R"(,"result":{"text":"hi","asideIntent":"warm"})"), "ok"},
      {receiptWith("completed", R"(,"result":{"text":"hi","asideIntent":null})"), "reader"},
      {receiptWith("completed", R"(,"result":{"text":"hi","asideIntent":"Warm"})"), "reader"},
      {receiptWith("completed", R"(,"result":{"text":"hi","mood":"warm"})"), kWire},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readOutcome([&] { ChatReceipt::read(parseJSON(c.json)); }), c.expected) << c.json.substr(0, 160);
  }
  for (auto status : {ChatReceipt::Status::queued, ChatReceipt::Status::running, ChatReceipt::Status::waitingDevice}) {
    EXPECT_FALSE(ChatReceipt::isFinal(status));
  }
  EXPECT_EQ(ChatReceipt::read(parseJSON(receiptWith("waiting_device"))).status, ChatReceipt::Status::waitingDevice);
}

TEST(ChatReceipt, WritesBackWhatItRead) {
  const std::string text = receiptWith(
      "completed",
      R"(,"result":{"text":" hi ","asideIntent":"proud","replySuggestions":[{"text":"a","move":"tease","reaction":"soften"},{"text":"b","move":"wrap_up"}]})");
  ChatReceipt receipt = ChatReceipt::read(parseJSON(text));
  EXPECT_EQ(receipt.json(), parseJSON(text));
  EXPECT_EQ(ChatReceipt::read(receipt.json()), receipt);
}

TEST(ChatReplySuggestion, ReadingRules) {
  struct Case {
    const char* json;
    std::string expected;
  } cases[] = {
      {R"({"text":"ok","move":"call_out","reaction":null})", "ok"},
      {R"({"text":"ok","move":"call_out","reaction":"look_away"})", "ok"},
      {R"({"text":"ok","move":"call_out","reaction":"wave"})", "reader"},
      {R"({"text":"ok","move":"shrug"})", "reader"},
      {R"({"text":"ok","move":"thank","tone":"x"})", kWire},
      {R"({"text":"\u3000","move":"thank"})", kWire},
      {R"({"move":"thank"})", kWire},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readOutcome([&] { ChatReplySuggestion::read(parseJSON(c.json)); }), c.expected) << c.json;
  }
  EXPECT_FALSE(ChatReplySuggestion::read(parseJSON(R"({"text":"ok","move":"thank","reaction":null})")).reaction);
}

TEST(ChatSubmit, ReadingAndConstructionRules) {
  const std::string units12000(12000, 'a');
  auto submit = [](const std::string& text, const std::string& more = "") {
    return R"({"operationId":"op-1","generation":"gen1","text":")" + text + "\"" + more + "}";
  };
  struct Case {
    std::string json;
    std::string expected;
  } cases[] = {
      {submit("hi"), "ok"},
      {submit(units12000), "ok"},
      {submit(units12000 + " "), kWire},  // measured untrimmed
      {submit("   "), kWire},
      {submit("hi", R"(,"inputSource":"voice")"), "ok"},
      {submit("hi", R"(,"inputSource":"keyboard")"), "reader"},
      {submit("hi", R"(,"inputSource":null)"), "reader"},
      {submit("hi", R"(,"suggestion":{"move":"rebut"})"), "ok"},
      {submit("hi", R"(,"suggestion":{"move":"rebut","text":"x"})"), kWire},
      {submit("hi", R"(,"suggestion":null)"), "reader"},
      {submit("hi", R"(,"extra":true)"), kWire},
      {R"({"operationId":"op/1","generation":"gen1","text":"hi"})", kWire},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readOutcome([&] { ChatSubmit::read(parseJSON(c.json)); }), c.expected) << c.json.substr(0, 120);
  }
  ChatSubmit read = ChatSubmit::read(parseJSON(submit(" hi ", R"(,"suggestion":{"move":"rebut"})")));
  EXPECT_EQ(read.text, " hi ");
  EXPECT_EQ(ChatSubmit::read(read.json()), read);
}

TEST(ChatCancel, GenerationRule) {
  EXPECT_EQ(ChatCancel::make("gen-1").json(), parseJSON(R"({"generation":"gen-1"})"));
  for (const char* bad : {"", "gen.1"}) EXPECT_EQ(readOutcome([&] { ChatCancel::make(bad); }), kWire) << bad;
  EXPECT_EQ(readOutcome([] { ChatCancel::read(parseJSON(R"({"generation":"g","x":1})")); }), kWire);
}

TEST(ChatPresenceIntent, TwentyWordsRoundTrip) {
  int count = 0;
  for (const char* word : {"neutral", "warm",    "content",    "playful",   "excited",    "affectionate", "clingy",
                           "proud",   "tired",   "guarded",    "anxious",   "melancholy", "sulking",      "hurt",
                           "angry",   "curious", "thoughtful", "observing", "menacing",   "whining"}) {
    ChatPresenceIntent intent = presence::readIntent(JSONValue(word));
    EXPECT_EQ(presence::rawValue(intent), word);
    EXPECT_EQ(static_cast<int>(intent), count++);
  }
  EXPECT_EQ(count, presence::intentCount);
  for (const char* bad : {"Warm", "WARM", "happy", ""}) EXPECT_FALSE(presence::intentNamed(bad)) << bad;
}

}  // namespace
}  // namespace kw
