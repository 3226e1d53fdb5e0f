#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/session/SessionTesting.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;

const std::string kOperation = "8F0C4D8E-4F7B-4C53-9E1A-2B3C4D5E6F70";

JSONValue destination(const char* kind, const char* side = nullptr) {
  JSONValue value = JSONValue::object({{"kind", kind}});
  if (side) value.mutableObject()->emplace("side", side);
  return value;
}

TEST_F(SessionTest, TouchesPostTheirOperationAndDestinationAndGiveTheStatus) {
  auto s = session();
  EXPECT_EQ(run(s->touchSummon(kOperation)), "enqueued");
  EXPECT_EQ(sent().back().path, "/v1/touch/summon");
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", generation()}, {"operationId", kOperation}}));

  backend.withDevices([](fake::FakeDevicePlane& devices) { devices.touchStatus = "busy"; });
  EXPECT_EQ(run(s->touchMoved(kOperation, destination("corner", "top_left"))), "busy");
  EXPECT_EQ(sent().back().path, "/v1/touch/moved");
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", generation()},
                                           {"operationId", kOperation},
                                           {"destination", destination("corner", "top_left")}}));
  expectNoViolations();
}

TEST_F(SessionTest, TouchInputsAreCheckedBeforeAnythingIsSent) {
  struct Case {
    std::string name;
    std::string operationId;
    JSONValue destination;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"corner", kOperation, destination("corner", "top_left"), ""},
      {"edge", kOperation, destination("edge", "left"), ""},
      {"center", kOperation, destination("center"), ""},
      {"other display", kOperation, destination("other_display"), ""},
      {"corner with an edge side", kOperation, destination("corner", "top"), "invalid_touch_destination"},
      {"edge with a corner side", kOperation, destination("edge", "top_left"), "invalid_touch_destination"},
      {"side in capitals", kOperation, destination("edge", "Left"), "invalid_touch_destination"},
      {"unknown kind", kOperation, destination("middle"), "invalid_touch_destination"},
      {"center with a side", kOperation, destination("center", "left"), "invalid_domain_response"},
      {"corner without a side", kOperation, destination("corner"), "invalid_domain_response"},
      {"no kind", kOperation, JSONValue::object({}), "invalid_domain_response"},
      {"kind not text", kOperation, JSONValue::object({{"kind", 1}}), "invalid_touch_destination"},
      {"not an object", kOperation, JSONValue("center"), "invalid_domain_response"},
      {"operation id with a dot", "a.b", destination("center"), "invalid_touch_operation"},
      {"empty operation id", "", destination("center"), "invalid_touch_operation"},
      {"operation id of 129", std::string(129, 'a'), destination("center"), "invalid_touch_operation"},
  };
  auto s = session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = sent().size();
    EXPECT_EQ(outcome(s->touchMoved(c.operationId, c.destination)), c.expected);
    EXPECT_EQ(sent().size(), before + (c.expected.empty() ? 1 : 0));
  }
  const std::size_t before = sent().size();
  EXPECT_EQ(outcome(s->touchSummon("a.b")), "invalid_touch_operation");
  EXPECT_EQ(sent().size(), before);
}

TEST_F(SessionTest, TouchReceiptsAreCheckedPerRoute) {
  auto receipt = [](const std::string& operationId, const char* status) {
    return FakeAnswer::domain(JSONValue::object({{"operationId", operationId}, {"status", status}}));
  };
  struct Case {
    std::string name;
    bool summon;
    FakeAnswer answer;
    std::string expected;
  };
  JSONValue extra = JSONValue::object({{"operationId", kOperation}, {"status", "busy"}, {"retryAfter", 5}});
  const std::vector<Case> cases = {
      {"summon busy", true, receipt(kOperation, "busy"), ""},
      {"move busy", false, receipt(kOperation, "busy"), ""},
      {"summon quiet", true, receipt(kOperation, "onboarding_quiet"), ""},
      {"summon nothing to say", true, receipt(kOperation, "nothing_to_say"), ""},
      {"summon in flight", true, receipt(kOperation, "in_flight"), ""},
      {"move daily limit", false, receipt(kOperation, "daily_limit"), ""},
      {"summon daily limit", true, receipt(kOperation, "daily_limit"), "invalid_touch_receipt unknown"},
      {"move cooldown", false, receipt(kOperation, "cooldown"), "invalid_touch_receipt unknown"},
      {"move nothing to say", false, receipt(kOperation, "nothing_to_say"), "invalid_touch_receipt unknown"},
      {"another operation", true, receipt("OTHER", "busy"), "invalid_touch_receipt unknown"},
      {"status in capitals", true, receipt(kOperation, "BUSY"), "invalid_touch_receipt unknown"},
      {"extra member", true, FakeAnswer::domain(extra), "invalid_touch_receipt unknown"},
      {"no status", false, FakeAnswer::domain(JSONValue::object({{"operationId", kOperation}})),
       "invalid_touch_receipt unknown"},
      {"rate limited", true, FakeAnswer::error(429, "rate_limited"), "rate_limited 429"},
  };
  auto s = session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script(c.summon ? "v1/touch/summon" : "v1/touch/moved", c.answer);
    EXPECT_EQ(outcome(c.summon ? s->touchSummon(kOperation) : s->touchMoved(kOperation, destination("center"))),
              c.expected);
  }
}

}  // namespace
}  // namespace kw::testing
