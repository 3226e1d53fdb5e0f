#include <functional>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/transport/ConnectionSession.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "tests/backend/failure/BackendFailureTesting.h"

namespace kw {
namespace {

using testing::readOutcome;

JSONValue identity() {
  return parseJSON(R"({"serverId":"srv","accountId":"acct","deviceId":"dev","generation":"gen_1",
    "protocol":{"major":1,"minor":0},"capabilities":[],"resources":{"id":"res","version":"v3"},
    "timeZone":"Europe/Berlin"})");
}

// `base` with `path` ("protocol.minor") set to `value`, or removed when
// `value` is absent.
JSONValue with(JSONValue base, const std::string& path, std::optional<JSONValue> value) {
  JSONValue* target = &base;
  std::string rest = path;
  for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1)) {
    target = &(*target->mutableObject())[rest.substr(0, dot)];
  }
  if (value) {
    (*target->mutableObject())[rest] = *value;
  } else {
    target->mutableObject()->erase(rest);
  }
  return base;
}

JSONValue names(std::size_t count, bool distinct = true) {
  JSONValue::Array array;
  for (std::size_t i = 0; i < count; ++i) array.emplace_back("cap" + std::to_string(distinct ? i : 0));
  return JSONValue(std::move(array));
}

TEST(BackendSessionIdentity, ReadingRules) {
  struct Case {
    std::string path;
    std::optional<JSONValue> value;
    std::string outcome;
  } cases[] = {
      {"extra", JSONValue(1), "invalid_chat_wire"},
      {"timeZone", std::nullopt, "invalid_chat_wire"},
      {"protocol.major", JSONValue(2), "invalid_session_identity"},
      {"protocol.major", JSONValue(0), "invalid_session_identity"},
      {"protocol.minor", JSONValue(-1), "invalid_session_identity"},
      {"protocol.minor", JSONValue(std::int64_t{9007199254740992}), "invalid_session_identity"},
      {"protocol.minor", JSONValue(std::int64_t{9007199254740991}), "ok"},
      {"protocol.minor", JSONValue("0"), "reader"},
      {"protocol.extra", JSONValue(1), "invalid_chat_wire"},
      {"serverId", JSONValue(std::string(128, 'a')), "ok"},
      {"serverId", JSONValue(std::string(129, 'a')), "invalid_session_identity"},
      {"serverId", JSONValue(""), "invalid_session_identity"},
      {"serverId", JSONValue("srv.1"), "invalid_session_identity"},
      {"accountId", JSONValue("accté"), "invalid_session_identity"},
      {"serverId", JSONValue(), "reader"},
      {"capabilities", names(64), "ok"},
      {"capabilities", names(65), "invalid_session_identity"},
      {"capabilities", names(2, false), "invalid_session_identity"},
      {"capabilities", JSONValue::array({"Memory"}), "invalid_session_identity"},
      {"capabilities", JSONValue::array({"2fa"}), "invalid_session_identity"},
      {"capabilities", JSONValue::array({"m"}), "ok"},
      {"capabilities", JSONValue::array({JSONValue("m" + std::string(64, 'x'))}), "invalid_session_identity"},
      {"capabilities", JSONValue::array({"memory.v2\n"}), "invalid_session_identity"},
      {"resources.version", JSONValue("v31a"), "ok"},
      {"resources.version", JSONValue("1.2"), "invalid_session_identity"},
      {"resources.version", std::nullopt, "invalid_chat_wire"},
      {"timeZone", JSONValue(""), "invalid_session_identity"},
      {"timeZone", JSONValue("Mars/Olympus_Mons"), "invalid_session_identity"},
      {"timeZone", JSONValue("Asia/Tokyo"), "ok"},
      {"timeZone", JSONValue(std::string(129, 'A')), "invalid_session_identity"},
  };
  EXPECT_EQ(readOutcome([] { BackendSessionIdentity::read(identity()); }), "ok");
  for (const Case& c : cases) {
    JSONValue value = with(identity(), c.path, c.value);
    EXPECT_EQ(readOutcome([&] { BackendSessionIdentity::read(value); }), c.outcome)
        << c.path << " " << writeJSON(value);
  }
}

TEST(BackendSessionIdentity, EqualityAndBinding) {
  BackendSessionIdentity a =
      BackendSessionIdentity::read(with(identity(), "capabilities", JSONValue::array({"a", "b"})));
  BackendSessionIdentity b =
      BackendSessionIdentity::read(with(identity(), "capabilities", JSONValue::array({"b", "a"})));
  EXPECT_NE(a, b);

  BackendBinding binding = a.binding("https://api.example.com/base");
  EXPECT_EQ(binding, (BackendBinding{"https://api.example.com/base", "srv", "acct", "dev", "gen_1"}));
  EXPECT_EQ(readOutcome([&] { a.binding("http://api.example.com"); }), "invalid_binding");
}

TEST(BackendProfileStatus, ReadingRules) {
  const std::string fingerprint(64, 'a');
  struct Case {
    std::string json;
    std::string outcome;
  } cases[] = {
      {R"({"state":"uninitialized","migrationId":null,"activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":0})",
       "ok"},
      {R"({"state":"uninitialized","migrationId":null,"activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":1})",
       "invalid_profile_status"},
      {R"({"state":"uninitialized","migrationId":"m","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":0})",
       "invalid_profile_status"},
      {R"({"state":"uninitialized","migrationId":null,"activeGeneration":null,"targetGeneration":null,"nextIndex":0})",
       "invalid_chat_wire"},
      {R"({"state":"preparing","migrationId":null,"activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":0})",
       "invalid_profile_status"},
      {R"({"state":"preparing","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":0})",
       "ok"},
      {R"({"state":"activated","migrationId":"m1","activeGeneration":"g2","targetGeneration":"g3","sourceFingerprint":null,"nextIndex":0})",
       "invalid_profile_status"},
      {R"({"state":"activated","migrationId":"m1","activeGeneration":"g3","targetGeneration":"g3","sourceFingerprint":null,"nextIndex":0})",
       "ok"},
      {R"({"state":"ready","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":9007199254740991})",
       "ok"},
      {R"({"state":"ready","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":9007199254740992})",
       "invalid_profile_status"},
      {R"({"state":"ready","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":-1})",
       "invalid_profile_status"},
      {R"({"state":"ready","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":1.5})",
       "reader"},
      {R"({"state":"ready","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":")" +
           fingerprint + R"(","nextIndex":0})",
       "ok"},
      {R"({"state":"ready","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":")" +
           std::string(64, 'A') + R"(","nextIndex":0})",
       "invalid_profile_status"},
      {R"({"state":"ready","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":")" +
           std::string(63, 'a') + R"(","nextIndex":0})",
       "invalid_profile_status"},
      {R"({"state":"Ready","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":0})",
       "reader"},
      {R"({"state":"done","migrationId":"m1","activeGeneration":null,"targetGeneration":null,"sourceFingerprint":null,"nextIndex":0})",
       "reader"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readOutcome([&] { BackendProfileStatus::read(parseJSON(c.json)); }), c.outcome) << c.json;
  }
}

JSONValue inactive() {
  return parseJSON(R"({"serverId":"srv","accountId":"acct","deviceId":"dev","protocol":{"major":1,"minor":3},
    "capabilities":["devices","pairing"],
    "profile":{"state":"importing","migrationId":"m1","activeGeneration":null,"targetGeneration":"g2",
               "sourceFingerprint":null,"nextIndex":4}})");
}

TEST(ConnectionSession, ChoosesItsCaseByTheProfileMember) {
  ConnectionSession active = ConnectionSession::read(identity());
  ASSERT_TRUE(active.isActive());
  EXPECT_EQ(active.active()->timeZone, "Europe/Berlin");
  ConnectionSession pending = ConnectionSession::read(inactive());
  ASSERT_FALSE(pending.isActive());
  EXPECT_EQ(pending.inactive()->profile.state, BackendProfileStatus::State::importing);
  EXPECT_EQ(pending.deviceId(), "dev");
  EXPECT_NE(active, pending);

  struct Case {
    std::string path;
    std::optional<JSONValue> value;
    std::string outcome;
  } cases[] = {
      {"profile", JSONValue(), "reader"},  // "profile": null still makes it inactive
      {"capabilities", JSONValue::array({}), "ok"},
      {"capabilities", JSONValue::array({"devices", "pairing", "profile.prepare", "profile.import", "devices"}),
       "invalid_connection_session"},
      {"capabilities", JSONValue::array({"devices", "devices"}), "invalid_connection_session"},
      {"capabilities", JSONValue::array({"chat"}), "invalid_connection_session"},
      {"profile.activeGeneration", JSONValue("g1"), "invalid_connection_session"},
      {"profile.state", JSONValue("activated"), "invalid_profile_status"},  // the status rule fails first
      {"extra", JSONValue(1), "invalid_chat_wire"},
      {"protocol.major", JSONValue(2), "invalid_session_identity"},
      {"serverId", JSONValue("s s"), "invalid_connection_session"},
  };
  for (const Case& c : cases) {
    JSONValue value = with(inactive(), c.path, c.value);
    EXPECT_EQ(readOutcome([&] { ConnectionSession::read(value); }), c.outcome) << c.path;
  }
  // Activated with equal generations passes the status rule and still
  // cannot be an inactive session.
  JSONValue activated =
      with(with(with(inactive(), "profile.state", JSONValue("activated")), "profile.activeGeneration", JSONValue("g2")),
           "profile.targetGeneration", JSONValue("g2"));
  EXPECT_EQ(readOutcome([&] { ConnectionSession::read(activated); }), "invalid_connection_session");
  // An active answer is never held to the inactive rules.
  EXPECT_EQ(
      readOutcome([] { ConnectionSession::read(with(identity(), "capabilities", JSONValue::array({"chat.v2"}))); }),
      "ok");
}

}  // namespace
}  // namespace kw
