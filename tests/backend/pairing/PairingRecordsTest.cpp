#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/pairing/PairedDevice.h"
#include "backend/pairing/PairingInvitation.h"
#include "backend/pairing/PairingRecords.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"

namespace kw {
namespace {

// "ok", the failure's code, or "decoding" for the JSON reader's own error.
std::string outcome(const std::function<void()>& call) {
  try {
    call();
  } catch (const BackendFailure& e) {
    return e.code();
  } catch (const JSONRecordError&) {
    return "decoding";
  }
  return "ok";
}

const std::string kChallenge = "AbCdEfGhIjKlMnOpQr-_01";  // 22 characters

struct Case {
  std::string name;
  std::string json;
  std::string expected;
};

void runCases(const std::vector<Case>& cases, const std::function<void(const JSONValue&)>& read) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome([&] { read(parseJSON(c.json)); }), c.expected);
  }
}

TEST(PairingInvitationTest, ValidationOrderAndRules) {
  struct Row {
    std::string endpoint, challengeId, code, expected;
  };
  const std::vector<Row> rows = {
      {"http://localhost:8080/base", kChallenge, "00012345", "ok"},
      {"http://[::1]:9/x", kChallenge, "12345678", "ok"},
      {"http://192.168.1.4:8080/base", kChallenge, "12345678", "invalid_binding"},
      {"https://backend.example:8443/api", kChallenge, "12345678", "ok"},
      {"https://backend.example/api?x=1", kChallenge, "12345678", "invalid_binding"},
      {"https://backend.example/api#f", kChallenge, "12345678", "invalid_binding"},
      {"https://backend.example/api?", kChallenge, "12345678", "invalid_binding"},
      {"https://user@backend.example/", kChallenge, "12345678", "invalid_binding"},
      {"https:///nohost", kChallenge, "12345678", "invalid_binding"},
      // The endpoint is checked first: a bad code behind it is not looked at.
      {"ftp://backend.example/", kChallenge, "x", "invalid_binding"},
      {"https://b.example/", kChallenge.substr(1), "12345678", "invalid_pairing_invitation"},
      {"https://b.example/", kChallenge + "A", "12345678", "invalid_pairing_invitation"},
      {"https://b.example/", "AbCdEfGhIjKlMnOpQr+/0=", "12345678", "invalid_pairing_invitation"},
      {"https://b.example/", "AbCdEfGhIjKlMnOpQr 01é", "12345678", "invalid_pairing_invitation"},
      {"https://b.example/", kChallenge, "1234567", "invalid_pairing_invitation"},
      {"https://b.example/", kChallenge, "123456789", "invalid_pairing_invitation"},
      {"https://b.example/", kChallenge, "1234567a", "invalid_pairing_invitation"},
      {"https://b.example/", kChallenge, "1234 678", "invalid_pairing_invitation"},
      {"https://b.example/", kChallenge, "１２３４５６７８", "invalid_pairing_invitation"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.endpoint + " " + row.challengeId + " " + row.code);
    EXPECT_EQ(outcome([&] { PairingInvitation::make(row.endpoint, row.challengeId, row.code); }), row.expected);
  }
}

TEST(PairingInvitationTest, JSONFormRoundTripsAndIsExact) {
  PairingInvitation invitation = PairingInvitation::make("https://b.example/api", kChallenge, "00000001");
  EXPECT_EQ(PairingInvitation::fromJSON(parseJSON(writeJSON(invitation.json()))), invitation);
  const std::string base = R"("endpoint":"https://b.example/","challengeId":")" + kChallenge + R"(")";
  runCases({{"fourth member", "{" + base + R"(,"code":"12345678","label":"Mac"})", "invalid_chat_wire"},
            {"no code", "{" + base + "}", "invalid_chat_wire"},
            {"code as a number", "{" + base + R"(,"code":12345678})", "decoding"},
            {"endpoint no URL", R"({"endpoint":"not a url","challengeId":")" + kChallenge + R"(","code":"12345678"})",
             "decoding"}},
           [](const JSONValue& v) { PairingInvitation::fromJSON(v); });
}

TEST(PairingRecordsTest, ChallengeAndReceipts) {
  auto challenge = [](const std::string& id, const std::string& code, const std::string& expires) {
    return R"({"challengeId":")" + id + R"(","code":")" + code + R"(","expiresAt":)" + expires + "}";
  };
  runCases({{"zero expiry", challenge(kChallenge, "12345678", "0"), "ok"},
            {"largest expiry", challenge(kChallenge, "12345678", "9007199254740991"), "ok"},
            {"2^53", challenge(kChallenge, "12345678", "9007199254740992"), "invalid_pairing_response"},
            {"negative", challenge(kChallenge, "12345678", "-1"), "invalid_pairing_response"},
            {"fraction", challenge(kChallenge, "12345678", "1.5"), "decoding"},
            {"seven digits", challenge(kChallenge, "1234567", "1"), "invalid_pairing_response"},
            {"21 characters", challenge(kChallenge.substr(1), "12345678", "1"), "invalid_pairing_response"},
            {"fourth member", R"({"challengeId":")" + kChallenge + R"(","code":"12345678","expiresAt":1,"x":1})",
             "invalid_chat_wire"}},
           [](const JSONValue& v) { PairingChallenge::read(v); });

  const std::string id128(128, 'r');
  runCases({{"pending", R"({"requestId":"r1","state":"pending"})", "ok"},
            {"unknown state", R"({"requestId":"r1","state":"waiting"})", "decoding"},
            {"other case", R"({"requestId":"r1","state":"Approved"})", "decoding"},
            {"128 characters", R"({"requestId":")" + id128 + R"(","state":"denied"})", "ok"},
            {"129 characters", R"({"requestId":")" + id128 + R"(r","state":"denied"})", "invalid_pairing_response"},
            {"full stop", R"({"requestId":"r.1","state":"denied"})", "invalid_pairing_response"}},
           [](const JSONValue& v) { PairingReceipt::read(v); });

  runCases({{"pending", R"({"requestId":"r1","state":"pending"})", "ok"},
            {"pending with device", R"({"requestId":"r1","state":"pending","deviceId":"d"})", "invalid_chat_wire"},
            {"completed", R"({"requestId":"r1","state":"completed","deviceId":"d","expiresAt":5})", "ok"},
            {"completed null device", R"({"requestId":"r1","state":"completed","deviceId":null,"expiresAt":5})",
             "invalid_pairing_response"},
            {"completed no expiry", R"({"requestId":"r1","state":"completed","deviceId":"d"})", "invalid_chat_wire"},
            {"approved", R"({"requestId":"r1","state":"approved","deviceId":"d","expiresAt":5,"x":0})", "decoding"}},
           [](const JSONValue& v) { PairingCompleteReceipt::read(v); });
  PairingCompleteReceipt pending = PairingCompleteReceipt::read(parseJSON(R"({"requestId":"r1","state":"pending"})"));
  EXPECT_FALSE(pending.deviceId);
  EXPECT_FALSE(pending.expiresAt);
}

TEST(PairingRecordsTest, ChallengeStatusAndItsRequest) {
  auto status = [](const std::string& request) {
    return R"({"challengeId":")" + kChallenge + R"(","expiresAt":10)" + request + "}";
  };
  auto request = [](const std::string& platform, const std::string& label) {
    return R"(,"request":{"deviceId":"macos_1","platform":")" + platform + R"(","label":")" + label +
           R"(","requestId":"r1","state":"pending"})";
  };
  runCases({{"no request member", status(""), "invalid_chat_wire"},
            {"null request", status(R"(,"request":null)"), "ok"},
            {"unknown platform", status(request("linux", "Mac")), "decoding"},
            {"leading space", status(request("macos", " Mac")), "invalid_pairing_response"},
            {"tab inside", status(request("macos", "My\\tMac")), "invalid_pairing_response"},
            {"81 units", status(request("ios", std::string(81, 'x'))), "invalid_pairing_response"},
            {"80 units", status(request("ios", std::string(80, 'x'))), "ok"},
            {"Chinese", status(request("android", "我的电脑")), "ok"}},
           [](const JSONValue& v) { PairingChallengeStatus::read(v); });
  EXPECT_FALSE(PairingChallengeStatus::read(parseJSON(status(R"(,"request":null)"))).request);
}

std::string device(const std::string& id, const std::string& extra = "") {
  return R"({"deviceId":")" + id + R"(","platform":"macos","label":"Mac","createdAt":5,"expiresAt":1,"revoked":true)" +
         extra + "}";
}

std::string page(int count, const std::string& cursor = "null") {
  std::string items;
  for (int i = 0; i < count; ++i) items += (i ? "," : "") + device("d" + std::to_string(i));
  return R"({"items":[)" + items + R"(],"nextCursor":)" + cursor + "}";
}

TEST(PairedDeviceTest, PagesAndRevocation) {
  runCases(
      {{"100 entries", page(100), "ok"},
       {"101 entries", page(101), "invalid_pairing_response"},
       {"empty last page", page(0), "ok"},
       {"no cursor member", R"({"items":[]})", "invalid_chat_wire"},
       {"same device twice",
        R"({"items":[)" + device("d") + "," +
            R"({"deviceId":"d","platform":"ios","label":"Phone","createdAt":1,"expiresAt":2,"revoked":false}],"nextCursor":null})",
        "invalid_pairing_response"},
       {"cursor 2048", page(1, "\"" + std::string(2048, 'c') + "\""), "ok"},
       {"cursor 2049", page(1, "\"" + std::string(2049, 'c') + "\""), "invalid_pairing_response"},
       {"empty cursor", page(1, "\"\""), "invalid_pairing_response"},
       {"cursor with =", page(1, "\"abc=\""), "invalid_pairing_response"},
       {"cursor with /", page(1, "\"a/b\""), "invalid_pairing_response"}},
      [](const JSONValue& v) { PairedDevicePage::read(v); });

  auto labelled = [](const std::string& label) {
    return R"({"deviceId":"d","platform":"windows","label":")" + label +
           R"(","createdAt":9,"expiresAt":1,"revoked":false})";
  };
  runCases(
      {{"80 units", labelled(std::string(78, 'x') + "\U0001F600"), "ok"},
       {"81 units", labelled(std::string(79, 'x') + "\U0001F600"), "invalid_pairing_response"},
       {"trailing space", labelled("Mac "), "invalid_pairing_response"},
       {"trailing line break", labelled("Mac\\n"), "invalid_pairing_response"},
       {"no-break space first", labelled("\u00A0Mac"), "invalid_pairing_response"},
       {"space inside", labelled("My Mac"), "ok"},
       {"tab inside", labelled("My\\tMac"), "invalid_pairing_response"},
       {"U+0085 at the end", labelled("Mac\u0085"), "invalid_pairing_response"},
       {"U+0085 inside", labelled("M\u0085ac"), "ok"},
       {"expiry 2^53", device("d").replace(device("d").find(R"("expiresAt":1)"), 13, R"("expiresAt":9007199254740992)"),
        "invalid_pairing_response"},
       {"negative creation", device("d").replace(device("d").find(R"("createdAt":5)"), 13, R"("createdAt":-5)"),
        "invalid_pairing_response"},
       {"platform case",
        R"({"deviceId":"d","platform":"MacOS","label":"M","createdAt":1,"expiresAt":1,"revoked":false})", "decoding"}},
      [](const JSONValue& v) { PairedDevice::read(v); });

  runCases({{"revoked", R"({"deviceId":"d","revoked":true})", "ok"},
            {"not revoked", R"({"deviceId":"d","revoked":false})", "invalid_pairing_response"}},
           [](const JSONValue& v) { DeviceRevokeReceipt::read(v); });
}

}  // namespace
}  // namespace kw
