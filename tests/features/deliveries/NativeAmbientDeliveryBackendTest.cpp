// The player through the real session to the fake backend on loopback:
// the sample queue's playback is claimed, played and acknowledged with its
// claim, the prompt shown is acknowledged, a comment is followed to its
// end, and quiet mode withdraws the rest; no operation reaches the backend
// under two ids.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/deliveries/NativeAmbientDeliveryPlayer.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {
namespace {

class AmbientOverLoopback : public FakeBackendTest {
 protected:
  std::shared_ptr<NativeAmbientDeliveryPlayer> make() {
    fake::FakeAccount account = backend.account();
    BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                  account.deviceId, account.generation);
    auto client = BackendClient::make(binding, account.tokens.front(), nullptr, configuration, "en-US", nullptr);
    auto session = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
    // The store's closures, minus its presentation rules.
    NativeAmbientDelivery::Operations operations;
    operations.fetch = [session] { return session->deliveries([](std::string) {}); };
    operations.acknowledge = [session](std::string id, std::string stage, std::string outcome,
                                       std::string operationId, std::optional<std::string> claimId) {
      return session->acknowledgeDelivery(std::move(id), std::move(stage), std::move(outcome),
                                          std::move(operationId), std::move(claimId));
    };
    operations.claim = [session](std::string id, std::string operationId) {
      return session->claimDelivery(std::move(id), std::move(operationId), std::nullopt);
    };
    operations.release = [session](std::string id, std::string claimId, std::string operationId) -> Task<void> {
      auto releasing = session->claimDelivery(std::move(id), std::move(operationId), std::move(claimId));
      co_await releasing;
    };
    operations.cancel = [session](std::string candidateId, std::string operationId) {
      return session->cancelDelivery(std::move(candidateId), std::move(operationId));
    };
    operations.play = [this](BackendDelivery delivery, std::function<bool()> started) {
      return play(std::move(delivery), std::move(started));
    };
    operations.comment = [session](std::string operationId, std::optional<std::string> batchId) {
      return session->activityComment(std::move(operationId), std::move(batchId));
    };
    operations.suppress = [this] { return quiet; };
    operations.canPresent = [](const BackendDelivery& delivery) { return delivery.mode != "agent_waiting"; };
    return std::make_shared<NativeAmbientDeliveryPlayer>(executor, binding, folder / "ambient", std::move(operations));
  }

  Task<std::string> play(BackendDelivery delivery, std::function<bool()> started) {
    played.push_back(delivery.candidateId);
    co_return started() ? "played" : "cancelled";
  }

  // Every write the backend saw, by route and operation id.
  std::map<std::string, std::set<std::string>> operationsByRoute() const {
    std::map<std::string, std::set<std::string>> out;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method != "POST") continue;
      out[request.route].insert(parseJSON(request.body).text("operationId", ""));
    }
    return out;
  }
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method != "POST") continue;
      const JSONValue body = parseJSON(request.body);
      out.push_back(request.route + " " + body.firstText({"deliveryId", "candidateId", "batchId"}, "") + " " +
                    body.text("stage", "") + " " + body.text("outcome", ""));
    }
    return out;
  }
  std::vector<std::string> queue() {
    std::vector<std::string> out;
    backend.withDeliveries([&](fake::FakeDeliveryPlane& plane) {
      for (const JSONValue& item : plane.deliveries) out.push_back(item.text("candidateId", ""));
    });
    return out;
  }

  TemporaryFolder folder;
  std::vector<std::string> played;
  bool quiet = false;
};

TEST_F(AmbientOverLoopback, PlaysAcknowledgesCommentsAndWithdrawsOncePerOperation) {
  auto player = make();
  runToEnd(executor, player->poll(true));
  executor.runUntilIdle();
  EXPECT_EQ(played, std::vector<std::string>{"cand-2"});
  EXPECT_EQ(player->attention(), "cand-1");
  ASSERT_EQ(player->records().size(), 1u);
  EXPECT_EQ(player->records()[0].outcome, "played");

  player->markAttentionDisplayed();
  ASSERT_TRUE(executor.runUntil([&] {
    return player->records().size() == 2 && !player->records()[1].outcome.has_value();
  })) << "the backend keeps the prompt awaiting attention";

  runToEnd(executor, player->requestComment("batch-1"));
  runToEnd(executor, player->poll(true));  // acknowledges the playback; the comment runs
  ASSERT_EQ(player->comments().size(), 1u);
  runToEnd(executor, player->poll(true));  // the comment completed
  EXPECT_TRUE(player->comments().empty());
  EXPECT_EQ(queue(), (std::vector<std::string>{"cand-1", "cand-3"}));

  quiet = true;
  runToEnd(executor, player->poll(true));
  EXPECT_EQ(queue(), std::vector<std::string>{});
  EXPECT_TRUE(player->records().empty());

  EXPECT_EQ(writes(), (std::vector<std::string>{"v1/deliveries/claim del-2  ",
                                                "v1/deliveries/ack del-1 attention displayed",
                                                "v1/activity/comments batch-1  ",
                                                "v1/deliveries/ack del-2 playback played",
                                                "v1/deliveries/cancel cand-1  ",
                                                "v1/deliveries/cancel cand-3  "}));
  for (const fake::FakeRequest& request : backend.requests()) {
    if (request.route == "v1/deliveries/ack" && parseJSON(request.body).text("deliveryId", "") == "del-2") {
      EXPECT_TRUE(parseJSON(request.body).find("claimId")) << "the playback is acknowledged under its claim";
    }
  }
  std::size_t ids = 0;
  for (const auto& [route, operationIds] : operationsByRoute()) ids += operationIds.size();
  EXPECT_EQ(ids, writes().size()) << "an operation id per write, none sent twice";
}

}  // namespace
}  // namespace kw::testing
