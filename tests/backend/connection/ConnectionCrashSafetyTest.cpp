// A stop at every step of each flow: the item store stops after its nth
// write, the disk after its nth rename or removal, or the backend drops the
// answer of its nth request after acting on it. The flow is then called
// again, as the next start of the program would, over the same items,
// files and backend.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/connection/ConnectionFixture.h"

namespace kw::testing {
namespace {

struct Stop {
  enum Kind { vaultWrite, answer, diskChange } kind;
  int n;
};

std::string nameOf(const ::testing::TestParamInfo<Stop>& info) {
  const char* kinds[] = {"AfterVaultWrite", "AnswerOfRequest", "AfterDiskChange"};
  return kinds[info.param.kind] + std::to_string(info.param.n);
}

std::vector<Stop> stops(int writes, int requests, int diskChanges = 0) {
  std::vector<Stop> all;
  for (int n = 0; n < writes; ++n) all.push_back({Stop::vaultWrite, n});
  for (int n = 1; n <= requests; ++n) all.push_back({Stop::answer, n});
  for (int n = 0; n < diskChanges; ++n) all.push_back({Stop::diskChange, n});
  return all;
}

class CrashSafetyTest : public ConnectionTest, public ::testing::WithParamInterface<Stop> {
 protected:
  void arm() {
    switch (GetParam().kind) {
      case Stop::vaultWrite:
        store->stopAfterWrites(GetParam().n);
        break;
      case Stop::answer:
        backend.dropAnswerOfRequest(static_cast<std::size_t>(GetParam().n));
        break;
      case Stop::diskChange:
        files.stopAfterChanges(GetParam().n);
        break;
    }
  }
  // The next start: the store and the disk work again, and the vault and
  // the connection are made anew.
  void restart() {
    store->restart();
    files.restart();
    reopen();
  }
  std::vector<std::string> bodiesOf(const std::string& route) const {
    std::vector<std::string> bodies;
    for (const auto& r : backend.requests()) {
      if (r.route == route) bodies.push_back(r.body);
    }
    return bodies;
  }
};

// connect: the credential, the session token, then the file.
class ConnectCrash : public CrashSafetyTest {};

TEST_P(ConnectCrash, TheNextStartRecoversThroughTheBackend) {
  arm();
  const std::string outcomeOfFirst =
      outcome(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt));
  EXPECT_NE(outcomeOfFirst, "ok");
  restart();
  NativeBackendConnection::Session session = restore();
  if (outcomeOfFirst != "ok" && !run(vault->connectionCredential())) {
    // Stopped before anything was stored: the profile is simply not bound.
    EXPECT_EQ(session, nullptr);
    session = run(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt));
  }
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->binding(), binding());
  EXPECT_EQ(mode(bindingPath()), 0600u);
  EXPECT_EQ(run(vault->session(binding())), account().tokens.front());
}

INSTANTIATE_TEST_SUITE_P(Stops, ConnectCrash, ::testing::ValuesIn(stops(2, 1)), nameOf);

// pairing: the pending pairing, the credential, the removal of the pending
// pairing; the request, the completion and the session read.
class PairingCrash : public CrashSafetyTest {
 protected:
  const std::string challenge = "chal_0123456789abcdefg";
  const std::string code = "04812345";
  PairingCrash() {
    backend.withControl([this](fake::FakeControlPlane& plane, fake::FakeAccount&) {
      plane.addChallenge({challenge, code, 4102444800000, std::nullopt});
    });
  }
  void approve() {
    backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) { plane.approvePending(); });
  }
};

TEST_P(PairingCrash, RequestsGoOutAgainByteForByteAndEndWithOneCredential) {
  arm();
  NativePairingConnection pairing = connection->pairing();
  const std::string first = [&] {
    try {
      run(pairing.request(backend.endpoint(), challenge, code, "Studio Mac", configuration, std::nullopt));
      approve();
      run(pairing.complete(configuration, std::nullopt));
      return std::string("ok");
    } catch (const BackendFailure& e) {
      return e.code();
    }
  }();
  EXPECT_NE(first, "ok");
  restart();
  NativePairingConnection again = connection->pairing();
  if (run(again.pending())) {
    run(again.resumeRequest(configuration, std::nullopt));
  } else {
    run(again.request(backend.endpoint(), challenge, code, "Studio Mac", configuration, std::nullopt));
  }
  approve();
  std::optional<ConnectionSession> session = run(again.complete(configuration, std::nullopt));
  ASSERT_TRUE(session);

  EXPECT_FALSE(run(again.pending()));
  std::optional<BackendConnectionCredential> credential = run(vault->connectionCredential());
  ASSERT_TRUE(credential);
  EXPECT_EQ(credential->deviceID, session->deviceId());
  for (const std::string route : {"v1/pairing/requests", "v1/pairing/complete"}) {
    std::vector<std::string> bodies = bodiesOf(route);
    ASSERT_FALSE(bodies.empty()) << route;
    EXPECT_EQ(std::set<std::string>(bodies.begin(), bodies.end()).size(), 1u) << route << " changed on a repeat";
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, PairingCrash, ::testing::ValuesIn(stops(3, 3)), nameOf);

// empty profile: the journal, the session token, the end of the journal;
// nine requests from the first session read to the last.
class EmptyProfileCrash : public CrashSafetyTest {
 protected:
  EmptyProfileCrash() {
    run(vault->saveConnectionCredential(credential()));
    makeInactive(JSONValue::object({{"state", "uninitialized"},
                                    {"migrationId", nullptr},
                                    {"activeGeneration", nullptr},
                                    {"targetGeneration", nullptr},
                                    {"sourceFingerprint", nullptr},
                                    {"nextIndex", 0}}));
  }
};

TEST_P(EmptyProfileCrash, TheSameMigrationResumesWithItsJournaledZone) {
  arm();
  const std::string first = outcome(connection->initializeEmptyProfile("Europe/Berlin", configuration, std::nullopt));
  restart();
  // A preparation that reached its journal keeps the zone it began with.
  const bool journaled = run(vault->pendingEmptyProfile()).has_value();
  const std::string zone = first == "ok" || journaled ? "Europe/Berlin" : "America/Chicago";
  if (first != "ok") {
    const std::string second =
        outcome(connection->initializeEmptyProfile("America/Chicago", configuration, std::nullopt));
    if (second == "business_binding_already_exists") {
      // Only the end of the journal was lost: the ordinary start restores.
      EXPECT_NE(restore(), nullptr);
    } else {
      EXPECT_EQ(second, "ok");
      EXPECT_FALSE(run(vault->pendingEmptyProfile()));
    }
  }
  EXPECT_EQ(mode(bindingPath()), 0600u);
  int prepares = 0;
  backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) { prepares = plane.prepares; });
  EXPECT_LE(prepares, 1);
  std::set<std::string> migrations;
  for (const std::string& body : bodiesOf("v1/profile/prepare")) {
    JSONValue prepare = parseJSON(body);
    migrations.insert(prepare.text("migrationId", ""));
    EXPECT_EQ(prepare.find("source")->text("timeZone", ""), zone);
  }
  for (const std::string route : {"v1/profile/validate", "v1/profile/activate"}) {
    for (const std::string& body : bodiesOf(route)) migrations.insert(parseJSON(body).text("migrationId", ""));
  }
  EXPECT_EQ(migrations.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stops, EmptyProfileCrash, ::testing::ValuesIn(stops(3, 9)), nameOf);

// disconnect: its mark, the session token, the file, the credential, the
// end of its mark.
class DisconnectCrash : public CrashSafetyTest {
 protected:
  DisconnectCrash() {
    run(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt));
    backend.clearRequests();
  }
  // The stop before the mark is written leaves the connection whole: the
  // disconnection failed and said so.
  bool stoppedBeforeTheMark() const { return GetParam().kind == Stop::diskChange && GetParam().n == 0; }
  bool nothingLeft() {
    return !run(vault->connectionCredential()) && !bindingExists() && !run(vault->session(binding())) &&
           !std::filesystem::exists(folder / "native-client" / "backend-disconnect.json");
  }
};

TEST_P(DisconnectCrash, ARepeatFinishesTheRemoval) {
  arm();
  EXPECT_NE(outcome(connection->disconnectCurrentDevice()), "ok");
  restart();
  EXPECT_EQ(outcome(connection->disconnectCurrentDevice()), "ok");
  EXPECT_TRUE(nothingLeft());
  EXPECT_EQ(restore(), nullptr);
}

// The next start restores at once, with the backend still accepting the
// credential: whatever the stop left binds nothing, then or later.
TEST_P(DisconnectCrash, TheNextStartNeverBindsAgain) {
  arm();
  EXPECT_NE(outcome(connection->disconnectCurrentDevice()), "ok");
  restart();
  if (stoppedBeforeTheMark()) {
    EXPECT_NE(restore(), nullptr);
    return;
  }
  EXPECT_EQ(run(connection->control(configuration, std::nullopt)), nullptr);
  EXPECT_EQ(restore(), nullptr);
  EXPECT_TRUE(nothingLeft());
  restart();
  EXPECT_EQ(restore(), nullptr);
  EXPECT_TRUE(backend.requests().empty()) << routes().front();
}

// A connect after the stop makes a binding that the stopped disconnection
// no longer takes apart, though it is of the same device and token.
TEST_P(DisconnectCrash, AConnectAfterTheStopBindsForGood) {
  arm();
  EXPECT_NE(outcome(connection->disconnectCurrentDevice()), "ok");
  restart();
  EXPECT_EQ(outcome(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt)),
            "ok");
  restart();
  NativeBackendConnection::Session session = restore();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->binding(), binding());
  EXPECT_TRUE(run(vault->connectionCredential()));
}

INSTANTIATE_TEST_SUITE_P(Stops, DisconnectCrash, ::testing::ValuesIn(stops(2, 0, 3)), nameOf);

}  // namespace
}  // namespace kw::testing
