#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/control/ControlTesting.h"

namespace kw::testing {
namespace {

TEST_F(ControlClientTest, RequestsCarryTheBearerAndTheirBodiesOnlyWithWrites) {
  auto control = client();
  PairingChallenge challenge = runWithTime(executor, control->createPairingChallenge());
  PairedDevicePage page = runWithTime(executor, control->devices(100, std::nullopt));
  EXPECT_EQ(challenge.code.size(), 8u);
  EXPECT_TRUE(page.items.empty());

  auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 2u);
  const fake::FakeRequest& post = requests[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.body, "{}");
  ASSERT_TRUE(post.header("Content-Type"));
  EXPECT_EQ(*post.header("Authorization"), "Bearer tok_fake_1");
  const fake::FakeRequest& get = requests[1];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.route, "v1/devices");
  EXPECT_EQ(get.query, "limit=100");
  EXPECT_FALSE(get.header("Content-Type"));
  EXPECT_TRUE(get.body.empty());
  for (const auto& request : requests) EXPECT_TRUE(request.violations.empty()) << request.violations.front();
}

TEST_F(ControlClientTest, AnswersThatAreNotTheirRecordAreOneFailureMarkedByMethod) {
  auto control = client();
  backend.script("v1/pairing/challenges", fake::FakeAnswer::withRaw("not json"));
  BackendFailure post = failure(control->createPairingChallenge());
  EXPECT_EQ(post.code(), "invalid_control_response");
  EXPECT_TRUE(post.outcomeUnknown());

  backend.script("v1/devices", fake::FakeAnswer::withRaw("not json"));
  BackendFailure get = failure(control->devices(5, std::nullopt));
  EXPECT_EQ(get.code(), "invalid_control_response");
  EXPECT_FALSE(get.outcomeUnknown());

  // A record its own reader refuses (101 entries) is reported the same way.
  JSONValue::Array items;
  for (int i = 0; i < 101; ++i) {
    items.push_back(JSONValue::object({{"deviceId", "d" + std::to_string(i)},
                                       {"platform", "ios"},
                                       {"label", "Phone"},
                                       {"createdAt", 1},
                                       {"expiresAt", 2},
                                       {"revoked", false}}));
  }
  backend.script("v1/devices",
                 fake::FakeAnswer::withJSON(JSONValue::object({{"items", JSONValue(items)}, {"nextCursor", nullptr}})));
  EXPECT_EQ(failure(control->devices(100, std::nullopt)).code(), "invalid_control_response");

  backend.script("v1/devices/revoke",
                 fake::FakeAnswer::withJSON(JSONValue::object({{"deviceId", "d1"}, {"revoked", false}})));
  BackendFailure revoke = failure(control->revokeDevice("d1"));
  EXPECT_EQ(revoke.code(), "invalid_control_response");
  EXPECT_TRUE(revoke.outcomeUnknown());
}

TEST_F(ControlClientTest, RedirectsComeBackAsTheirAnswer) {
  auto control = client();
  fake::FakeAnswer redirect = fake::FakeAnswer::error(302, "moved");
  redirect.redirect = backend.endpoint() + "v1/session";
  backend.script("v1/devices", redirect);
  BackendFailure failed = failure(control->devices(5, std::nullopt));
  EXPECT_EQ(failed.status(), 302);
  EXPECT_EQ(sent(), 1u);
}

TEST_F(ControlClientTest, SessionMustNameTheCredentialsDevice) {
  auto control = client();
  fake::FakeAccount account = backend.account();
  account.active = false;
  backend.setAccount(account);
  ConnectionSession inactive = runWithTime(executor, control->session());
  EXPECT_FALSE(inactive.isActive());

  const std::vector<std::function<void(fake::FakeAccount&)>> changes = {
      [](fake::FakeAccount& a) { a.serverId = "srv_other"; }, [](fake::FakeAccount& a) { a.accountId = "acct_other"; },
      [](fake::FakeAccount& a) { a.deviceId = "dev_other"; }};
  for (const auto& change : changes) {
    fake::FakeAccount other = account;
    change(other);
    backend.setAccount(other);
    BackendFailure mismatch = failure(control->session());
    EXPECT_EQ(mismatch.code(), "binding_mismatch");
    EXPECT_FALSE(mismatch.outcomeUnknown());
  }
}

TEST_F(ControlClientTest, BadInputsSendNothing) {
  auto control = client();
  const std::string challenge21(21, 'c');
  struct Row {
    std::string name;
    std::function<std::string()> call;
    std::string expected;
  };
  auto code = [this](auto task) { return failure(std::move(task)).code(); };
  const std::vector<Row> rows = {
      {"challenge of 21", [&] { return code(control->pairingChallengeStatus(challenge21)); }, "invalid_pairing_input"},
      {"challenge of 23", [&] { return code(control->pairingChallengeStatus(challenge21 + "cc")); },
       "invalid_pairing_input"},
      {"challenge with a dot", [&] { return code(control->pairingChallengeStatus(challenge21.substr(1) + ".c")); },
       "invalid_pairing_input"},
      {"request id", [&] { return code(control->confirmPairing("r 1", true)); }, "invalid_pairing_input"},
      {"device id", [&] { return code(control->revokeDevice("")); }, "invalid_pairing_input"},
      {"limit 0", [&] { return code(control->devices(0, std::nullopt)); }, "invalid_device_query"},
      {"limit 101", [&] { return code(control->devices(101, std::nullopt)); }, "invalid_device_query"},
      {"empty cursor", [&] { return code(control->devices(5, std::string())); }, "invalid_device_query"},
      {"empty migration", [&] { return code(control->profileStatus(std::string())); }, "invalid_profile_request"},
      {"unknown zone", [&] { return code(control->prepareEmptyProfile("m1", "Mars/Olympus")); },
       "invalid_profile_request"},
      {"upper-case proof", [&] { return code(control->validateProfile("m1", std::string(64, 'A'))); },
       "invalid_profile_request"},
      {"bad generation", [&] { return code(control->activateProfile("m1", std::string(64, 'a'), std::string("g.1"))); },
       "invalid_profile_request"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), row.expected);
  }
  EXPECT_EQ(sent(), 0u);
}

TEST_F(ControlClientTest, AnswersForAnotherChallengeRequestOrDevice) {
  auto control = client();
  const std::string asked(22, 'a');
  backend.script("v1/pairing/challenges/" + asked,
                 fake::FakeAnswer::withJSON(JSONValue::object(
                     {{"challengeId", std::string(22, 'b')}, {"expiresAt", 1}, {"request", nullptr}})));
  BackendFailure status = failure(control->pairingChallengeStatus(asked));
  EXPECT_EQ(status.code(), "invalid_pairing_response");
  EXPECT_FALSE(status.outcomeUnknown());

  backend.script("v1/pairing/confirm",
                 fake::FakeAnswer::withJSON(JSONValue::object({{"requestId", "r2"}, {"state", "approved"}})));
  BackendFailure confirm = failure(control->confirmPairing("r1", false));
  EXPECT_EQ(confirm.code(), "invalid_pairing_response");
  EXPECT_TRUE(confirm.outcomeUnknown());
  EXPECT_EQ(backend.requests().back().json().find("body")->text(), R"({"approve":false,"requestId":"r1"})");

  backend.script("v1/devices/revoke",
                 fake::FakeAnswer::withJSON(JSONValue::object({{"deviceId", "d2"}, {"revoked", true}})));
  BackendFailure revoke = failure(control->revokeDevice("d1"));
  EXPECT_EQ(revoke.code(), "invalid_pairing_response");
  EXPECT_TRUE(revoke.outcomeUnknown());
}

TEST_F(ControlClientTest, ApprovingAPairingThroughTheBackendsState) {
  auto control = client();
  PairingChallenge challenge = runWithTime(executor, control->createPairingChallenge());
  PairingChallengeStatus empty = runWithTime(executor, control->pairingChallengeStatus(challenge.challengeId));
  EXPECT_FALSE(empty.request);
  backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) {
    fake::FakeControlPlane::PairingRequest made;
    made.challengeId = challenge.challengeId;
    made.requestId = "req_1";
    made.deviceId = "macos_1";
    made.platform = "macos";
    made.label = "Studio Mac";
    plane.requests[made.requestId] = made;
    plane.challenges[challenge.challengeId].requestId = made.requestId;
  });
  PairingChallengeStatus asked = runWithTime(executor, control->pairingChallengeStatus(challenge.challengeId));
  ASSERT_TRUE(asked.request);
  EXPECT_EQ(asked.request->label, "Studio Mac");
  PairingReceipt receipt = runWithTime(executor, control->confirmPairing(asked.request->requestId, true));
  EXPECT_EQ(receipt.state, PairingReceipt::State::approved);
}

TEST_F(ControlClientTest, DevicePagesFollowTheCursor) {
  backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) {
    for (int i = 0; i < 3; ++i) {
      plane.devices.push_back(JSONValue::object({{"deviceId", "d" + std::to_string(i)},
                                                 {"platform", "windows"},
                                                 {"label", "PC"},
                                                 {"createdAt", 1},
                                                 {"expiresAt", 2},
                                                 {"revoked", false}}));
    }
  });
  auto control = client();
  PairedDevicePage first = runWithTime(executor, control->devices(2, std::nullopt));
  ASSERT_TRUE(first.nextCursor);
  PairedDevicePage second = runWithTime(executor, control->devices(2, first.nextCursor));
  EXPECT_EQ(first.items.size() + second.items.size(), 3u);
  EXPECT_FALSE(second.nextCursor);
  EXPECT_EQ(backend.requests().back().query, "limit=2&cursor=" + *first.nextCursor);
  runWithTime(executor, control->revokeDevice("d2"));
}

}  // namespace
}  // namespace kw::testing
