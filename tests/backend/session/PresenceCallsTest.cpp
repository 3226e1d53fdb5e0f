#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/session/SessionTesting.h"

namespace kw::testing {
namespace {

using Object = JSONValue::Object;
using fake::FakeAnswer;

NativePresenceUpdate update(const std::function<void(NativePresenceUpdate&)>& change = {}) {
  NativePresenceUpdate value;
  value.revision = 0;
  value.surfaceRole = "workspace";
  value.visible = true;
  value.available = true;
  value.systemIdleSec = 12.5;
  if (change) change(value);
  return value;
}

// A view without its generation (the fake adds it), changed by `change`.
JSONValue view(const std::function<void(Object&)>& change = {}) {
  JSONValue value = JSONValue::object({{"revision", 4},
                                       {"surfaceRole", "pet"},
                                       {"visible", true},
                                       {"available", true},
                                       {"userPresence", "active"},
                                       {"idleThresholdSec", 300}});
  if (change) change(*value.mutableObject());
  return value;
}

JSONValue character(const std::string& generation, const std::function<void(Object&)>& change = {}) {
  JSONValue value = JSONValue::object({{"deviceId", "device-2"},
                                       {"generation", generation},
                                       {"since", 1700000000000},
                                       {"surfaceRole", "stage"},
                                       {"stageFor", "device-1"},
                                       {"label", "Office iMac"}});
  if (change) change(*value.mutableObject());
  return value;
}

JSONValue reaction(const std::function<void(Object&)>& change = {}) {
  JSONValue value = JSONValue::object({{"id", "r-1"}, {"kind", "greet_back"}, {"at", 1700000000000}});
  if (change) change(*value.mutableObject());
  return value;
}

std::vector<std::string> memberNames(const JSONValue& value) {
  std::vector<std::string> names;
  for (const auto& member : value.dictionary()) names.push_back(member.first);
  return names;
}

TEST_F(SessionTest, PresenceReadsTheViewAndUpdatesItUnderTheExpectedRevision) {
  auto s = session();
  JSONValue first = run(s->presence());
  EXPECT_EQ(sent().back().method, "GET");
  EXPECT_EQ(sent().back().path, "/v1/presence");
  EXPECT_EQ(queryNames(), std::vector<std::string>{"generation"});
  EXPECT_EQ(first.number("revision", -1), 0);

  JSONValue second = run(s->updatePresence(update()));
  EXPECT_EQ(second.number("revision", -1), 1);
  EXPECT_EQ(second.text("surfaceRole", ""), "workspace");
  JSONValue body = lastBody();
  EXPECT_EQ(memberNames(body),
            (std::vector<std::string>{"available", "deviceCapabilities", "expectedRevision", "generation",
                                      "operationId", "surfaceRole", "systemIdleSec", "visible"}));
  EXPECT_EQ(*body.find("deviceCapabilities"), JSONValue(JSONValue::Array{}));
  EXPECT_EQ(*body.find("systemIdleSec"), JSONValue(12.5));
  const std::string firstOperation = body.text("operationId", "");

  run(s->updatePresence(update([](NativePresenceUpdate& u) {
    u.revision = 1;
    u.browserReadAvailable = true;
    u.deviceBlocked = false;
    u.explicitAt = 1700000000000;
    u.surfaceRole = "pet";
  })));
  body = lastBody();
  EXPECT_EQ(*body.find("deviceCapabilities"), JSONValue::array({"browser.read"}));
  EXPECT_EQ(*body.find("deviceBlocked"), JSONValue(false));
  EXPECT_EQ(*body.find("explicitAt"), JSONValue(std::int64_t{1700000000000}));
  EXPECT_EQ(*body.find("expectedRevision"), JSONValue(1));
  // Every update goes out under a new upper-case UUID.
  const std::string secondOperation = body.text("operationId", "");
  EXPECT_NE(secondOperation, firstOperation);
  EXPECT_EQ(secondOperation.size(), 36u);
  EXPECT_EQ(secondOperation.find_first_of("abcdef"), std::string::npos);
  expectNoViolations();
}

TEST_F(SessionTest, PresenceArgumentsAreCheckedBeforeAnythingIsSent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::function<void(NativePresenceUpdate&)> change;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"stage", [](auto& u) { u.surfaceRole = "stage"; }, false},
      {"role in capitals", [](auto& u) { u.surfaceRole = "Pet"; }, false},
      {"revision -1", [](auto& u) { u.revision = -1; }, false},
      {"revision past 2^53 - 1", [](auto& u) { u.revision = 9007199254740992; }, false},
      {"idle -1", [](auto& u) { u.systemIdleSec = -1; }, false},
      {"idle NaN", [&](auto& u) { u.systemIdleSec = nan; }, false},
      {"idle infinite", [&](auto& u) { u.systemIdleSec = infinity; }, false},
      {"explicitAt 1.5", [](auto& u) { u.explicitAt = 1.5; }, false},
      {"explicitAt -1", [](auto& u) { u.explicitAt = -1; }, false},
      {"explicitAt 2^53", [](auto& u) { u.explicitAt = 9007199254740992.0; }, false},
      {"explicitAt NaN", [&](auto& u) { u.explicitAt = nan; }, false},
      {"idle 0", [](auto& u) { u.systemIdleSec = 0; }, true},
      {"idle -0", [](auto& u) { u.systemIdleSec = -0.0; }, true},
      {"explicitAt 0", [](auto& u) { u.explicitAt = 0; }, true},
      {"explicitAt 2^53 - 1", [](auto& u) { u.explicitAt = 9007199254740991.0; }, true},
  };
  auto s = session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.accepted) backend.script("v1/presence", FakeAnswer::domain(view()));
    const std::size_t before = sent().size();
    EXPECT_EQ(outcome(s->updatePresence(update(c.change))), c.accepted ? "" : "invalid_presence");
    EXPECT_EQ(sent().size(), before + (c.accepted ? 1 : 0));
  }
}

TEST_F(SessionTest, PresenceViewsAreCheckedMemberByMember) {
  const std::string g = generation();
  struct Case {
    std::string name;
    JSONValue view;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain", view(), ""},
      {"stage role", view([](Object& v) { v["surfaceRole"] = "stage"; }), ""},
      {"without the user", view([](Object& v) {
         v.erase("userPresence");
         v.erase("idleThresholdSec");
       }),
       ""},
      {"with character and reaction", view([&](Object& v) {
         v["brannockPresence"] = character(g);
         v["reaction"] = reaction();
       }),
       ""},
      // Member sets.
      {"threshold without the user", view([](Object& v) { v.erase("userPresence"); }), "invalid_domain_response"},
      {"user without a threshold", view([](Object& v) { v.erase("idleThresholdSec"); }), "invalid_domain_response"},
      {"null user", view([](Object& v) { v["userPresence"] = nullptr; }), "invalid_domain_response"},
      {"extra member", view([](Object& v) { v["mood"] = "calm"; }), "invalid_domain_response"},
      {"no revision", view([](Object& v) { v.erase("revision"); }), "invalid_domain_response"},
      {"reaction with an extra member",
       view([](Object& v) { v["reaction"] = reaction([](Object& r) { r["sound"] = "x"; }); }),
       "invalid_domain_response"},
      {"character without since",
       view([&](Object& v) { v["brannockPresence"] = character(g, [](Object& c) { c.erase("since"); }); }),
       "invalid_domain_response"},
      // Values.
      {"user busy", view([](Object& v) { v["userPresence"] = "busy"; }), "invalid_presence"},
      {"threshold 0", view([](Object& v) { v["idleThresholdSec"] = 0; }), "invalid_presence"},
      {"revision 1.5", view([](Object& v) { v["revision"] = 1.5; }), "invalid_presence"},
      {"role unknown", view([](Object& v) { v["surfaceRole"] = "desk"; }), "invalid_presence"},
      {"visible as text", view([](Object& v) { v["visible"] = "true"; }), "invalid_presence"},
      {"reaction wave", view([](Object& v) { v["reaction"] = reaction([](Object& r) { r["kind"] = "wave"; }); }),
       "invalid_presence"},
      {"reaction with an empty id", view([](Object& v) { v["reaction"] = reaction([](Object& r) { r["id"] = ""; }); }),
       "invalid_presence"},
      {"reaction with a long id",
       view([](Object& v) { v["reaction"] = reaction([](Object& r) { r["id"] = std::string(500, 'r'); }); }), ""},
      {"character on no device",
       view([&](Object& v) { v["brannockPresence"] = character(g, [](Object& c) { c["deviceId"] = nullptr; }); }), ""},
      {"character with only the required members", view([&](Object& v) {
         v["brannockPresence"] = character(g, [](Object& c) {
           c.erase("surfaceRole");
           c.erase("stageFor");
           c.erase("label");
         });
       }),
       ""},
      {"character of another generation", view([&](Object& v) { v["brannockPresence"] = character("gen_other"); }),
       "invalid_presence"},
      {"empty label",
       view([&](Object& v) { v["brannockPresence"] = character(g, [](Object& c) { c["label"] = ""; }); }),
       "invalid_presence"},
      {"label of 80", view([&](Object& v) {
         v["brannockPresence"] = character(g, [](Object& c) { c["label"] = std::string(80, 'l'); });
       }),
       ""},
      // UTF-16 units: 40 characters outside the BMP are 80 units, 41 are 82.
      {"label of 82 units", view([&](Object& v) {
         v["brannockPresence"] = character(g, [](Object& c) {
           std::string label;
           for (int i = 0; i < 41; ++i) label += "\xF0\x9F\x98\x80";
           c["label"] = label;
         });
       }),
       "invalid_presence"},
      {"label of 81", view([&](Object& v) {
         v["brannockPresence"] = character(g, [](Object& c) { c["label"] = std::string(81, 'l'); });
       }),
       "invalid_presence"},
      {"null label",
       view([&](Object& v) { v["brannockPresence"] = character(g, [](Object& c) { c["label"] = nullptr; }); }),
       "invalid_presence"},
      {"stageFor with a dot",
       view([&](Object& v) { v["brannockPresence"] = character(g, [](Object& c) { c["stageFor"] = "a.b"; }); }),
       "invalid_presence"},
  };
  auto s = session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script("v1/presence", FakeAnswer::domain(c.view));
    EXPECT_EQ(outcome(s->presence()), c.expected);
    // The same answer to an update: the update was taken, so a bad view
    // leaves its outcome open.
    backend.script("v1/presence", FakeAnswer::domain(c.view));
    EXPECT_EQ(outcome(s->updatePresence(update())), c.expected.empty() ? "" : c.expected + " unknown");
  }
}

}  // namespace
}  // namespace kw::testing
