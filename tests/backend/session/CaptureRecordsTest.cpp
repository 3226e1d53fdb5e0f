#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeExternalAgentFact.h"
#include "backend/session/ScreenCaptureBatch.h"
#include "backend/session/ScreenCapturePermission.h"
#include "backend/session/ScreenCaptureReceipt.h"
#include "support/json/JSON.h"
#include "tests/backend/failure/BackendFailureTesting.h"

namespace kw::testing {
namespace {

constexpr std::int64_t kLast = 253402300799999;
constexpr std::int64_t kSafe = 9007199254740991;

RedactedScreenFact screen(std::string id = "s1", std::int64_t at = 1000, std::string text = "hello",
                          std::optional<double> confidence = std::nullopt, std::string hash = "00aBcF9",
                          std::int64_t blocks = 1) {
  return RedactedScreenFact::make(std::move(id), at, std::move(text), confidence, std::move(hash), blocks);
}

TEST(CaptureFacts, ScreenFactRules) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"text of 65,536 bytes", [] { screen("s", 1, std::string(65536, 'a')); }, "ok"},
      {"text of 65,537 bytes", [] { screen("s", 1, std::string(65537, 'a')); }, "invalid_capture_fact"},
      {"empty text", [] { screen("s", 1, ""); }, "ok"},
      {"confidence 0", [] { screen("s", 1, "t", 0.0); }, "ok"},
      {"confidence 1", [] { screen("s", 1, "t", 1.0); }, "ok"},
      {"confidence NaN", [=] { screen("s", 1, "t", nan); }, "invalid_capture_fact"},
      {"confidence infinite", [=] { screen("s", 1, "t", inf); }, "invalid_capture_fact"},
      {"confidence -0.01", [] { screen("s", 1, "t", -0.01); }, "invalid_capture_fact"},
      {"empty hash", [] { screen("s", 1, "t", std::nullopt, ""); }, "invalid_capture_fact"},
      {"hash with 0x", [] { screen("s", 1, "t", std::nullopt, "0xab"); }, "invalid_capture_fact"},
      {"hash of 256", [] { screen("s", 1, "t", std::nullopt, std::string(256, 'f')); }, "ok"},
      {"hash of 257", [] { screen("s", 1, "t", std::nullopt, std::string(257, 'f')); }, "invalid_capture_fact"},
      {"largest block count", [] { screen("s", 1, "t", std::nullopt, "ab", kSafe); }, "ok"},
      {"block count 2^53", [] { screen("s", 1, "t", std::nullopt, "ab", kSafe + 1); }, "invalid_capture_fact"},
      {"block count -1", [] { screen("s", 1, "t", std::nullopt, "ab", -1); }, "invalid_capture_fact"},
      {"last millisecond", [] { screen("s", kLast); }, "ok"},
      {"after the last millisecond", [] { screen("s", kLast + 1); }, "invalid_capture_fact"},
      {"negative time", [] { screen("s", -1); }, "invalid_capture_fact"},
      {"source id with a dot", [] { screen("s.1"); }, "invalid_capture_fact"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureCodeOf(c.make), c.expected) << c.name;
}

TEST(CaptureFacts, ScreenFactWire) {
  JSONValue wire = screen("s1", 42, "line", std::nullopt, "ab", 3).wire();
  EXPECT_EQ(wire, parseJSON(R"({"sourceId":"s1","source":"screen.ocr","kind":"periodic","occurredAt":42,)"
                            R"("confidence":null,"summary":"line","payload":{"text":"line","visualHash":"ab",)"
                            R"("blockCount":3}})"));
}

TEST(CaptureFacts, SummaryTakesThreeTrimmedLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Inbox  \n\nNotes\n\tTo: team\nSent", "Inbox / Notes / To: team"},
      {"", ""},
      {" \t \n\u3000\n", ""},
      {"a\r\nb\u2028c\u0085d", "a / b / c"},
      {"one", "one"},
  };
  for (const auto& [text, summary] : cases) EXPECT_EQ(RedactedScreenFact::summary(text), summary) << text;
  // 500 characters, each of two scalars: cut by characters, not bytes.
  std::string accents;
  for (int i = 0; i < 600; ++i) accents += "e\u0301";
  std::string cut = RedactedScreenFact::summary(accents);
  EXPECT_EQ(cut.size(), 500u * 3);
}

TEST(CaptureFacts, IdleAndForegroundIntervals) {
  using Fg = NativeForegroundFact;
  const Fg::Application app{"Editor", "org.example.editor", std::nullopt};
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* expected;
  };
  const Case cases[] = {
      {"idle of zero length", [] { NativeIdleFact::make("i", 10, 5, 5); }, "invalid_idle_fact"},
      {"idle seen at its end", [] { NativeIdleFact::make("i", 10, 5, 10); }, "ok"},
      {"idle seen before its end", [] { NativeIdleFact::make("i", 9, 5, 10); }, "invalid_idle_fact"},
      {"idle from before 1970", [] { NativeIdleFact::make("i", 10, -1, 5); }, "invalid_idle_fact"},
      {"idle seen after the last millisecond", [] { NativeIdleFact::make("i", kLast + 1, 0, 5); }, "invalid_idle_fact"},
      {"foreground of no length", [&] { Fg::make("f", 7, 7, 7, app); }, "ok"},
      {"foreground ending after it was seen", [&] { Fg::make("f", 7, 5, 8, app); }, "invalid_foreground_fact"},
      {"name of 160 units",
       [] {
         Fg::make("f", 7, 5, 6, Fg::Application{std::string(160, 'n'), "id", {}});
       },
       "ok"},
      {"name of 161 units",
       [] {
         Fg::make("f", 7, 5, 6, Fg::Application{std::string(161, 'n'), "id", {}});
       },
       "invalid_foreground_fact"},
      {"empty id",
       [] {
         Fg::make("f", 7, 5, 6, Fg::Application{"n", "", {}});
       },
       "invalid_foreground_fact"},
      {"empty title",
       [] {
         Fg::make("f", 7, 5, 6, Fg::Application{"n", "i", ""});
       },
       "invalid_foreground_fact"},
      {"title of 500 units",
       [] {
         Fg::make("f", 7, 5, 6, Fg::Application{"n", "i", std::string(500, 't')});
       },
       "ok"},
      {"excluded", [] { Fg::make("f", 7, 5, 6, Fg::Excluded{}); }, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureCodeOf(c.make), c.expected) << c.name;

  EXPECT_EQ(NativeIdleFact::make("i", 3000, 1000, 2500).wire().find("payload")->dictionary(),
            parseJSON(R"({"startedAt":1000,"durationSec":1.5,"thresholdSec":300})").dictionary());
  EXPECT_EQ(*Fg::make("f", 7, 5, 6, Fg::Excluded{}).wire().find("payload"),
            parseJSON(R"({"startedAt":5,"endedAt":6,"excluded":true})"));
  EXPECT_EQ(
      *Fg::make("f", 7, 5, 6, app).wire().find("payload"),
      parseJSON(R"({"startedAt":5,"endedAt":6,"excluded":false,"appName":"Editor","appId":"org.example.editor"})"));
  JSONValue titled = Fg::make("f", 7, 5, 6, Fg::Application{"n", "i", "Draft"}).wire();
  EXPECT_EQ(titled.find("payload")->text("windowTitle", ""), "Draft");
}

TEST(CaptureFacts, TextFormsNeverShowContent) {
  std::ostringstream out;
  auto fg = NativeForegroundFact::make("f", 7, 5, 6, NativeForegroundFact::Application{"SecretApp", "i", "Private"});
  auto shot = screen("s", 6, "my password");
  out << shot << ' ' << fg << ' ' << NativeCaptureFact(shot) << ' '
      << ScreenCaptureBatch::make("op", "src", 0, 10, {NativeCaptureFact(shot), NativeCaptureFact(fg)});
  EXPECT_EQ(out.str(),
            "RedactedScreenFact(content omitted) NativeForegroundFact(content omitted) "
            "RedactedScreenFact(content omitted) ScreenCaptureBatch(content omitted)");
}

TEST(CaptureBatches, Rules) {
  auto facts = [](int count, std::int64_t at = 5) {
    std::vector<RedactedScreenFact> list;
    for (int i = 0; i < count; ++i) list.push_back(screen("s" + std::to_string(i), at));
    return list;
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* expected;
  };
  const Case cases[] = {
      {"100 facts", [&] { ScreenCaptureBatch::make("op", "src", 0, 10, facts(100)); }, "ok"},
      {"no fact", [&] { ScreenCaptureBatch::make("op", "src", 0, 10, facts(0)); }, "invalid_capture_batch"},
      {"101 facts", [&] { ScreenCaptureBatch::make("op", "src", 0, 10, facts(101)); }, "invalid_capture_batch"},
      {"fact at the start", [&] { ScreenCaptureBatch::make("op", "src", 5, 10, facts(1, 5)); }, "ok"},
      {"fact at the end", [&] { ScreenCaptureBatch::make("op", "src", 0, 5, facts(1, 5)); }, "ok"},
      {"fact before the start", [&] { ScreenCaptureBatch::make("op", "src", 6, 10, facts(1, 5)); },
       "invalid_capture_batch"},
      {"fact after the end", [&] { ScreenCaptureBatch::make("op", "src", 0, 4, facts(1, 5)); },
       "invalid_capture_batch"},
      {"end before start", [&] { ScreenCaptureBatch::make("op", "src", 5, 4, facts(1, 5)); }, "invalid_capture_batch"},
      {"end after the last millisecond", [&] { ScreenCaptureBatch::make("op", "src", 0, kLast + 1, facts(1)); },
       "invalid_capture_batch"},
      {"bad operation id", [&] { ScreenCaptureBatch::make("", "src", 0, 10, facts(1)); }, "invalid_capture_batch"},
      {"bad source id", [&] { ScreenCaptureBatch::make("op", "a b", 0, 10, facts(1)); }, "invalid_capture_batch"},
      {"idle and screen share a source id",
       [&] {
         ScreenCaptureBatch::make(
             "op", "src", 0, 10,
             {NativeCaptureFact(screen("x", 5)), NativeCaptureFact(NativeIdleFact::make("x", 5, 1, 2))});
       },
       "invalid_capture_batch"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureCodeOf(c.make), c.expected) << c.name;
}

TEST(CaptureBatches, BodyAndItsByteCount) {
  auto batch = ScreenCaptureBatch::make(
      "op", "src", 0, 10, {NativeCaptureFact(screen("s", 5)), NativeCaptureFact(NativeIdleFact::make("i", 9, 1, 2))});
  JSONValue body = batch.wire("gen_1");
  EXPECT_EQ(body.text("sourcePolicy", ""), "periodic_screen");
  EXPECT_EQ(body.text("generation", ""), "gen_1");
  EXPECT_EQ(body.list("facts").size(), 2u);
  EXPECT_EQ(body.list("facts")[1].text("source", ""), "system.idle");
  EXPECT_EQ(batch.requestByteCount("gen_1"), writeJSON(body).size());
  // The generation is part of the body.
  EXPECT_EQ(batch.requestByteCount("gen_12"), batch.requestByteCount("gen_1") + 1);
}

// The size worked out from the facts' own encodings matches the body that is
// sent, for no fact, one, several, and times whose digits change the length.
TEST(CaptureBatches, ByteCountFromTheFactsMatchesTheBody) {
  std::vector<NativeCaptureFact> facts;
  for (int i = 0; i < 5; ++i) {
    for (std::int64_t endAt : {std::int64_t{9}, std::int64_t{10}, std::int64_t{1'700'000'000'000}}) {
      std::size_t factBytes = 0;
      for (const NativeCaptureFact& fact : facts) factBytes += ScreenCaptureBatch::factByteCount(fact);
      const std::size_t worked =
          ScreenCaptureBatch::requestByteCount("gen_1", "op", "src", 0, endAt, facts.size(), factBytes);
      if (facts.empty()) {
        EXPECT_GT(worked, 0u);
        continue;
      }
      auto batch = ScreenCaptureBatch::make("op", "src", 0, endAt, facts);
      EXPECT_EQ(worked, batch.requestByteCount("gen_1")) << facts.size() << " facts to " << endAt;
    }
    facts.push_back(i % 2 ? NativeCaptureFact(NativeIdleFact::make("i" + std::to_string(i), 9, 1, 2))
                          : NativeCaptureFact(screen("s" + std::to_string(i), 5)));
  }
}

TEST(CaptureReceipts, DecodingRules) {
  auto ids = [](int count, const char* prefix = "f") {
    JSONValue::Array list;
    for (int i = 0; i < count; ++i) list.emplace_back(prefix + std::to_string(i));
    return JSONValue(std::move(list));
  };
  auto receipt = [](JSONValue factIds) {
    return JSONValue::object(
        {{"operationId", "op"}, {"generation", "gen_1"}, {"batchId", "b1"}, {"factIds", std::move(factIds)}});
  };
  auto decodes = [](const JSONValue& value) {
    try {
      ScreenCaptureReceipt::decode(value);
      return std::string("ok");
    } catch (const BackendFailure& failure) {
      return failure.code();
    } catch (const std::exception&) {
      return std::string("shape");
    }
  };
  JSONValue extra = receipt(ids(1));
  extra.mutableObject()->emplace("more", 1);
  EXPECT_EQ(decodes(receipt(ids(100))), "ok");
  EXPECT_EQ(decodes(receipt(ids(0))), "invalid_capture_receipt");
  EXPECT_EQ(decodes(receipt(ids(101))), "invalid_capture_receipt");
  EXPECT_EQ(decodes(receipt(JSONValue::array({"a", "a"}))), "invalid_capture_receipt");
  EXPECT_EQ(decodes(receipt(JSONValue::array({"a.b"}))), "invalid_capture_receipt");
  EXPECT_EQ(decodes(receipt(JSONValue::array({1}))), "shape");
  EXPECT_NE(decodes(extra), "ok");
}

TEST(CapturePermissions, Decoding) {
  auto permission = [](const char* json) { return ScreenCapturePermission::decode(parseJSON(json)); };
  EXPECT_FALSE(permission(R"({"generation":"g","revision":3,"enabled":true})").externalAgentEnabled());
  EXPECT_FALSE(permission(R"({"generation":"g","revision":3,"enabled":true,"externalAgentEnabled":null})")
                   .externalAgentEnabled());
  EXPECT_TRUE(permission(R"({"generation":"g","revision":3,"enabled":true,"externalAgentEnabled":true})")
                  .externalAgentEnabled());
  EXPECT_EQ(permission(R"({"generation":"g","revision":9007199254740991,"enabled":false})").revision(), kSafe);
  for (const char* refused :
       {R"({"generation":"g","revision":9007199254740992,"enabled":false})",
        R"({"generation":"g","revision":-1,"enabled":false})", R"({"generation":"g","revision":1.5,"enabled":false})",
        R"({"generation":"g.1","revision":1,"enabled":false})",
        R"({"generation":"g","revision":1,"enabled":false,"other":1})",
        R"({"generation":"g","revision":1,"enabled":"yes"})"}) {
    EXPECT_ANY_THROW(permission(refused)) << refused;
  }
}

NativeExternalAgentFact agentFact(std::string source = "Codex", std::string eventType = "stop",
                                  std::string summary = "did things", std::optional<std::string> session = "sess1",
                                  std::string workspaceId = "ws1", std::string label = "repo") {
  return NativeExternalAgentFact::make("agent_1", 1234, std::move(source), std::move(eventType), std::move(summary),
                                       std::move(session), std::move(workspaceId), std::move(label));
}

TEST(AgentFacts, Rules) {
  std::string flags;  // 160 characters of two code points each
  for (int i = 0; i < 160; ++i) flags += "\U0001F1E9\U0001F1EA";
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* expected;
  };
  const Case cases[] = {
      {"source of 160 characters", [&] { agentFact(flags); }, "ok"},
      {"source of 161 characters", [&] { agentFact(flags + "x"); }, "invalid_agent_fact"},
      {"empty source", [] { agentFact(""); }, "invalid_agent_fact"},
      {"empty workspace label", [] { agentFact("Codex", "stop", "", "s", "ws", ""); }, "ok"},
      {"label of 161 characters", [] { agentFact("Codex", "stop", "", "s", "ws", std::string(161, 'l')); },
       "invalid_agent_fact"},
      {"event type in other case", [] { agentFact("Codex", "Stop"); }, "invalid_agent_fact"},
      {"unknown event type", [] { agentFact("Codex", "start"); }, "invalid_agent_fact"},
      {"summary of 8,192 bytes", [] { agentFact("Codex", "stop", std::string(8192, 's')); }, "ok"},
      {"summary of 8,193 bytes", [] { agentFact("Codex", "stop", std::string(8193, 's')); }, "invalid_agent_fact"},
      {"empty session id", [] { agentFact("Codex", "stop", "", ""); }, "invalid_agent_fact"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureCodeOf(c.make), c.expected) << c.name;

  // A stored fact is read back without rules; the wire refuses it.
  JSONValue stored = agentFact().json();
  stored.mutableObject()->insert_or_assign("workspaceId", "a/b");
  NativeExternalAgentFact decoded = NativeExternalAgentFact::fromJSON(stored);
  EXPECT_EQ(failureCodeOf([&] { decoded.wire("placeholder"); }), "invalid_agent_fact");
}

TEST(AgentFacts, Wire) {
  JSONValue body = agentFact("Codex", "turn-complete", "sum", std::nullopt).wire("gen_1");
  EXPECT_EQ(body, parseJSON(R"({"generation":"gen_1","operationId":"agent_1","sourceId":"agent_1","startAt":1234,)"
                            R"("endAt":1234,"sourcePolicy":"session_window","facts":[{"sourceId":"agent_1",)"
                            R"("source":"external.agent","kind":"agent.turn_summary","occurredAt":1234,)"
                            R"("confidence":0.8,"summary":"AI work summary received from Codex","payload":)"
                            R"({"source":"Codex","eventType":"turn-complete","summaryText":"sum",)"
                            R"("workspaceId":"ws1","workspaceLabel":"repo"}}]})"));
  EXPECT_EQ(NativeExternalAgentFact::fromJSON(agentFact().json()), agentFact());
}

}  // namespace
}  // namespace kw::testing
