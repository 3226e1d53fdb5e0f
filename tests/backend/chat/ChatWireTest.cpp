#include <functional>

#include <gtest/gtest.h>

#include "backend/chat/ChatErrorEnvelope.h"
#include "backend/chat/ChatSubmit.h"
#include "backend/chat/ChatWire.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"

namespace kw {
namespace {

enum class Outcome { passes, wire, reader };

Outcome outcomeOf(const std::function<void()>& read) {
  try {
    read();
    return Outcome::passes;
  } catch (const BackendFailure& failure) {
    EXPECT_EQ(failure, BackendFailure("invalid_chat_wire"));
    return Outcome::wire;
  } catch (const JSONRecordError&) {
    return Outcome::reader;
  }
}

TEST(ChatWire, MemberSetCheck) {
  struct Case {
    const char* json;
    Outcome outcome;
  } cases[] = {
      {R"({"a":1,"b":2})", Outcome::passes},
      {R"({"a":1,"b":2,"o":3})", Outcome::passes},
      {R"({"a":1,"b":2,"x":null})", Outcome::wire},  // an extra member, even a null one
      {R"({"a":1})", Outcome::wire},
      {R"({"a":null,"b":null})", Outcome::passes},  // null counts as present
      {R"([1,2])", Outcome::reader},
      {R"("a")", Outcome::reader},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcomeOf([&] { ChatWire::keys(parseJSON(c.json), {"a", "b"}, {"o"}); }), c.outcome) << c.json;
  }
  EXPECT_EQ(outcomeOf([] { ChatWire::keys(parseJSON("{}"), {}); }), Outcome::passes);
  EXPECT_EQ(outcomeOf([] { ChatWire::keys(parseJSON("{}"), {"a"}); }), Outcome::wire);
}

TEST(ChatWire, IdentityAndTextRules) {
  EXPECT_TRUE(ChatWire::identity("op-1_A", 128));
  EXPECT_TRUE(ChatWire::identity(std::string(128, 'a'), 128));
  EXPECT_FALSE(ChatWire::identity(std::string(129, 'a'), 128));
  for (const char* bad : {"", "a.b", "a b", "a/b", "a:b", "café"}) EXPECT_FALSE(ChatWire::identity(bad, 128)) << bad;

  EXPECT_FALSE(ChatWire::hasText("\u3000\uFEFF\t \u00A0\u2028"));
  EXPECT_TRUE(ChatWire::hasText("\u200B"));  // zero-width space is not chat white space
  EXPECT_TRUE(ChatWire::hasText("\u0085"));  // nor is next line
  EXPECT_EQ(ChatWire::trimmed("\u3000 hi \t"), "hi");
}

TEST(ChatErrorEnvelope, ReadsOnlyTheStrictShape) {
  const std::string reason1000(1000, 'r');
  struct Case {
    std::string json;
    Outcome outcome;
  } cases[] = {
      {R"({"error":{"code":"claim_lost"}})", Outcome::passes},
      {R"({"error":{"code":"matter_correction_conflict","reason":"already changed"}})", Outcome::passes},
      {R"({"error":{"code":"activity_correction_already_undone","reason":")" + reason1000 + R"("}})", Outcome::passes},
      {R"({"error":{"code":"activity_correction_already_undone","reason":")" + reason1000 + R"(r"}})", Outcome::wire},
      {R"({"error":{"code":"matter_correction_conflict","reason":""}})", Outcome::wire},
      {R"({"error":{"code":"claim_lost","reason":"no"}})", Outcome::wire},  // this code may not carry a reason
      {R"({"error":{"code":"claim_lost"},"extra":1})", Outcome::wire},
      {R"({"error":{"code":")" + std::string(97, 'c') + R"("}})", Outcome::wire},
      {R"({"error":{"code":"a.b"}})", Outcome::wire},
      {R"({"error":{"code":"x","reason":null}})", Outcome::reader},
      {R"({"error":{"code":7}})", Outcome::reader},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcomeOf([&] { ChatErrorEnvelope::read(parseJSON(c.json)); }), c.outcome) << c.json;
  }
  ChatErrorEnvelope envelope = ChatErrorEnvelope::read(parseJSON(R"({"error":{"code":"claim_lost"}})"));
  EXPECT_EQ(envelope.error.code, "claim_lost");
  EXPECT_FALSE(envelope.error.reason);
  EXPECT_EQ(writeJSON(envelope.json()), R"({"error":{"code":"claim_lost"}})");
}

TEST(ChatSubmit, InputSourceAndSuggestionWireForms) {
  EXPECT_EQ(ChatSubmit::readInputSource(JSONValue("voice")), ChatSubmit::InputSource::voice);
  EXPECT_EQ(outcomeOf([] { ChatSubmit::readInputSource(JSONValue("typed")); }), Outcome::reader);
  EXPECT_EQ(outcomeOf([] { ChatSubmit::readInputSource(JSONValue()); }), Outcome::reader);

  for (const char* move : {"answer", "call_out", "wrap_up", "show_weakness"}) {
    auto suggestion = ChatSubmit::Suggestion::read(JSONValue::object({{"move", move}}));
    EXPECT_EQ(ChatSubmit::rawValue(suggestion.move), move);
    EXPECT_EQ(writeJSON(suggestion.json()), std::string(R"({"move":")") + move + "\"}");
  }
  EXPECT_EQ(outcomeOf([] { ChatSubmit::Suggestion::read(parseJSON(R"({"move":"Answer"})")); }), Outcome::reader);
  EXPECT_EQ(outcomeOf([] { ChatSubmit::Suggestion::read(parseJSON(R"({"move":"thank","text":"x"})")); }),
            Outcome::wire);
}

}  // namespace
}  // namespace kw
