// An ambient-delivery player in a process of its own, for the kill table:
// "run" polls the fake backend's queue through the real session and kills
// itself with SIGKILL at the point named; "recover" makes a new player over
// the same folder and polls until the journal owes nothing.
//
// Points: "playing" (the playback began), "playing-dismissed" (the same
// with its suggestions dismissed), "claimed" (the backend granted the
// claim, before the player saw it) and "acknowledged" (the backend took the
// "played" acknowledgement, before the journal was written).

#include <signal.h>

#include <iostream>
#include <memory>
#include <string>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/deliveries/NativeAmbientDeliveryPlayer.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"

namespace {

using namespace kw;

[[noreturn]] void killHere(const std::string& point) {
  std::cout << point << std::endl;
  ::raise(SIGKILL);
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: kw_ambient_delivery_probe run|recover ENDPOINT FOLDER POINT\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string point = mode == "run" ? argv[4] : "";
  const std::filesystem::path folder = argv[3];
  const BackendBinding binding = BackendBinding::make(argv[2], "srv_fake", "acct_fake", "dev_fake", "gen_1");
  auto client = BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr);
  auto session = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
  ManualExecutor executor;
  auto run = [&](Task<void> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntil([&] { return handle.isDone(); });
    handle.get();
  };

  std::shared_ptr<NativeAmbientDeliveryPlayer> player;
  NativeAmbientDelivery::Operations operations;
  operations.fetch = [session] { return session->deliveries([](std::string) {}); };
  operations.acknowledge = [session, point](std::string id, std::string stage, std::string outcome,
                                            std::string operationId,
                                            std::optional<std::string> claimId) -> Task<std::string> {
    auto sending = session->acknowledgeDelivery(std::move(id), std::move(stage), std::move(outcome),
                                                std::move(operationId), std::move(claimId));
    std::string state = co_await sending;
    if (point == "acknowledged") killHere(point);
    co_return state;
  };
  operations.claim = [session, point](std::string id, std::string operationId) -> Task<BackendDeliveryClaim> {
    auto claiming = session->claimDelivery(std::move(id), std::move(operationId), std::nullopt);
    BackendDeliveryClaim claim = co_await claiming;
    if (point == "claimed") killHere(point);
    co_return claim;
  };
  operations.release = [session](std::string id, std::string claimId, std::string operationId) -> Task<void> {
    auto releasing = session->claimDelivery(std::move(id), std::move(operationId), std::move(claimId));
    co_await releasing;
  };
  operations.cancel = [session](std::string candidateId, std::string operationId) {
    return session->cancelDelivery(std::move(candidateId), std::move(operationId));
  };
  operations.play = [&player, point](BackendDelivery delivery, std::function<bool()> started) -> Task<std::string> {
    if (!started()) co_return "cancelled";
    if (point == "playing-dismissed") player->settleSuggestions(delivery, "dismissed");
    if (point.rfind("playing", 0) == 0) killHere(point);
    co_return "played";
  };
  operations.comment = [session](std::string operationId, std::optional<std::string> batchId) {
    return session->activityComment(std::move(operationId), std::move(batchId));
  };
  operations.suppress = [] { return false; };
  operations.canPresent = [](const BackendDelivery&) { return true; };

  try {
    player = std::make_shared<NativeAmbientDeliveryPlayer>(executor, binding, folder, std::move(operations));
    if (mode == "run") {
      run(player->poll(true));
      executor.runUntilIdle();
      run(player->poll(true));
      std::cout << "finished" << std::endl;
      return 0;
    }
    if (mode == "recover") {
      for (int step = 0; step < 4 && !(step > 0 && player->records().empty()); ++step) {
        run(player->poll(true));
        executor.runUntilIdle();
      }
      std::cout << "left " << player->records().size() << std::endl;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_ambient_delivery_probe: " << e.what() << "\n";
    return 1;
  }
  return 2;
}
