#include <gtest/gtest.h>

#include "ChatFixture.h"
#include "backend/clientrules/ClientRules.h"

namespace {

using namespace chatfixture;
using kw::clientrules::chatStep;

const std::string kError = R"({"error":"invalid_input"})";

std::string nested(int levels, const std::string& inner = "1") {
  return std::string(static_cast<std::size_t>(levels), '[') + inner +
         std::string(static_cast<std::size_t>(levels), ']');
}

// A state whose entry holds a receipt with the given result value.
std::string withResult(const std::string& result) {
  return state({entry("op1", "waiting", receiptRecord(receipt("op1", "running", R"(,"result":)" + result)))});
}

TEST(ChatRecordsReading, DefectsGiveTheErrorReply) {
  const std::string good = input(kEmptyState, R"("type":"query","operationId":"op1")");
  const std::string query = R"("type":"query","operationId":"op1")";
  const std::string b = binding();
  struct Case {
    std::string name, text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"null", "null"},
      {"array", "[]"},
      {"trailing character", good + "x"},
      {"trailing comma", good + ","},
      {"second value", good + " {}"},
      {"duplicate top key", good.substr(0, good.size() - 1) + R"(,"invocation":5})"},
      {"invocation 1.0", input(kEmptyState, query, "1.0")},
      {"invocation 5e0", input(kEmptyState, query, "5e0")},
      {"invocation 1e3", input(kEmptyState, query, "1e3")},
      {"invocation -1", input(kEmptyState, query, "-1")},
      {"invocation 2^64", input(kEmptyState, query, "18446744073709551616")},
      {"invocation string", input(kEmptyState, query, R"("5")")},
      {"event invocation 5.0", input(kEmptyState, query, "5", b, "5.0")},
      {"status 65536", input(kEmptyState, R"("type":"rejected","operationId":"op1","status":65536,"code":"x")")},
      {"status -1", input(kEmptyState, R"("type":"rejected","operationId":"op1","status":-1,"code":"x")")},
      {"status 403.0", input(kEmptyState, R"("type":"rejected","operationId":"op1","status":403.0,"code":"x")")},
      {"generation number", input(kEmptyState, query, "5",
                                  R"({"endpoint":"e","serverId":"s","accountId":"a","deviceId":"d","generation":1})")},
      {"binding extra key", input(kEmptyState, query, "5", b.substr(0, b.size() - 1) + R"(,"x":"y"})")},
      {"binding missing key",
       input(kEmptyState, query, "5", R"({"endpoint":"e","serverId":"s","accountId":"a","deviceId":"d"})")},
      {"event without type", input(kEmptyState, R"("operationId":"op1")")},
      {"event type twice", input(kEmptyState, R"("type":"query","type":"query","operationId":"op1")")},
      {"event extra key", input(kEmptyState, R"("type":"query","operationId":"op1","extra":1)")},
      {"event unknown type", input(kEmptyState, R"("type":"poke","operationId":"op1")")},
      {"event type as number", input(kEmptyState, R"("type":6,"operationId":"op1")")},
      {"journal record null",
       input(kEmptyState, R"("type":"journal","operationId":"op1","record":null,"outcome":"saved")")},
      {"journal bad outcome",
       input(kEmptyState, R"("type":"journal","operationId":"op1","record":{"kind":"pending"},"outcome":"lost")")},
      {"receipt record extra key",
       input(state({entry("op1", "waiting",
                          R"({"kind":"receipt","receipt":)" + receipt("op1", "queued") + R"(,"x":1})")}),
             query)},
      {"record kind twice", input(state({entry("op1", "waiting", R"({"kind":"pending","kind":"pending"})")}), query)},
      {"record without kind", input(state({entry("op1", "waiting", R"({"x":1})")}), query)},
      {"unknown phase", input(state({entry("op1", "lost")}), query)},
      {"unknown status", input(state({entry("op1", "waiting", receiptRecord(receipt("op1", "done")))}), query)},
      {"receipt result key repeated in receipt",
       input(state({entry(
                 "op1", "waiting",
                 receiptRecord(R"({"operationId":"op1","generation":"g1","status":"queued","result":1,"result":2})"))}),
             query)},
      {"state without checked", input(R"({"entries":[],"active":null})", query)},
      {"state checked null", input(R"({"entries":[],"active":null,"checked":null})", query)},
      {"active number", input(R"({"entries":[],"active":1,"checked":[]})", query)},
      {"operation text null",
       input(kEmptyState, R"("type":"send","operation":{"binding":)" + b + R"(,"operationId":"op1","text":null})")},
      {"suggestion extra key", input(kEmptyState, R"("type":"send","operation":)" +
                                                      operation("op1", b, R"(,"suggestion":{"move":"x","y":1})"))},
      {"lone surrogate escape", input(kEmptyState, R"("type":"query","operationId":"\udc00")")},
      {"invalid UTF-8", input(kEmptyState, "\"type\":\"query\",\"operationId\":\"\xff\"")},
      {"depth 128", input(withResult(nested(122)), query)},
      {"duplicate key in an entry",
       input(state({R"({"operation":)" + operation("op1") + R"(,"phase":"unknown","phase":"unknown"})"}), query)},
  };
  for (const auto& c : cases) EXPECT_EQ(chatStep(c.text), kError) << c.name;
}

TEST(ChatRecordsReading, AcceptedFormsAndHowTheyAreWrittenBack) {
  const std::string query = R"("type":"query","operationId":"op1")";
  auto stateOf = [](const std::string& in) {
    std::string out = chatStep(in);
    EXPECT_NE(out, kError) << in;
    return out.substr(9, out.find(R"(,"commands":)") - 9);
  };
  // Without "active" reads as null and is written as null in its place.
  EXPECT_EQ(stateOf(input(R"({"checked":[],"entries":[]})", query)), kEmptyState);
  // inputSource null and no suggestion: written without either.
  std::string op =
      R"({"binding":)" + binding() + R"(,"operationId":"op1","text":"t","inputSource":null,"suggestion":null})";
  std::string st =
      R"({"entries":[{"operation":)" + op + R"(,"phase":"waiting","record":null}],"active":null,"checked":[]})";
  EXPECT_EQ(stateOf(input(st, R"("type":"query","operationId":"zz")")),
            R"({"entries":[{"operation":{"binding":)" + binding() +
                R"(,"operationId":"op1","text":"t"},"phase":"waiting"}],"active":null,"checked":[]})");
  // A pending record ignores extra keys and is written with its kind alone.
  EXPECT_EQ(stateOf(input(state({entry("op1", "saving", R"({"x":[1],"kind":"pending"})")}),
                          R"("type":"query","operationId":"zz")")),
            state({entry("op1", "saving", kPending)}));
  // A result repeating a key keeps the later value, keys sorted.
  EXPECT_EQ(stateOf(input(withResult(R"({"b":1,"a":{"k":1,"k":[2]},"b":3})"), R"("type":"query","operationId":"zz")")),
            withResult(R"({"a":{"k":[2]},"b":3})"));
  // 127 levels deep is still read.
  EXPECT_EQ(stateOf(input(withResult(nested(121)), R"("type":"query","operationId":"zz")")), withResult(nested(121)));
  // Trailing white space is fine.
  EXPECT_NE(chatStep(input(kEmptyState, query) + " \n\t\r"), kError);
}

TEST(ChatRecordsReading, IntegerLimits) {
  const std::string query = R"("type":"query","operationId":"op1")";
  const std::string st = state({entry("op1", "unknown")});
  for (const std::string inv : {"0", "18446744073709551615"}) {
    std::string out = chatStep(input(st, query, inv, binding(), inv));
    EXPECT_NE(out.find(R"("invocation":)" + inv + ","), std::string::npos) << out;
  }
  std::string rejected = R"("type":"rejected","operationId":"op1","status":65535,"code":"x")";
  EXPECT_NE(chatStep(input(st, rejected)), kError);
}

TEST(ChatRecordsWriting, EscapesStringsAsTheFormatSays) {
  const std::string id = R"(q\"\\\/\b\f\n\r\t\u0001\u007f\u00e9\ud83d\ude00)";
  std::string out =
      chatStep(input(state({entry("x", "unknown")}), std::string(R"("type":"send","operation":{"binding":)") +
                                                         binding() + R"(,"operationId":")" + id + R"(","text":"t"})"));
  EXPECT_NE(out.find("\"operationId\":\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\x7f\u00e9\U0001F600\""), std::string::npos)
      << out;
}

}  // namespace
