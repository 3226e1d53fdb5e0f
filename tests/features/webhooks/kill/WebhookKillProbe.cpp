// The webhook configuration and runner in a process of their own, for the
// kill tables, through the real session to the fake backend:
//   configure: sends a policy change, stopping at the point named;
//   resume:    builds the configuration over the same folder and resumes;
//   attempt:   polls the runner, delivering to the receiver, stopping at the
//              point named;
//   recover:   builds the runner over the same folder and polls once.
// A stop prints its name and waits to be killed.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "backend/records/NativeWebhookCredential.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/webhooks/NativeJournaledWebhookConfiguration.h"
#include "features/webhooks/NativeJournaledWebhookRunner.h"
#include "features/webhooks/NativeWebhookSender.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"

namespace {

using namespace kw;

[[noreturn]] void stopHere(const std::string& point) {
  std::cout << point << std::endl;
  for (;;) ::pause();
}

// The vault's stand-in: the credential in a file of the folder, so that the
// second process finds what the first saved.
std::optional<NativeWebhookCredential> loadVault(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return NativeWebhookCredential::fromJSON(parseJSON(bytes.str()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: kw_webhook_kill_probe configure|resume|attempt|recover ENDPOINT FOLDER RECEIVER STOP\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::filesystem::path folder = argv[3];
  const std::string receiver = argv[4];
  const std::string stop = argv[5];
  const BackendBinding binding = BackendBinding::make(argv[2], "srv_fake", "acct_fake", "dev_fake", "gen_1");
  auto client = BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr);
  auto session = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
  // Virtual time that starts at the machine's wall time, so that the
  // backend's deadlines mean what they say.
  VirtualClock clock(Clock::system().now(), Clock::system().wallNow());
  ManualExecutor executor(clock);
  auto run = [&](auto task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntil([&] { return handle.isDone(); }, std::chrono::seconds(60));
    return handle.get();
  };
  const std::filesystem::path directory = folder / "webhook";
  const std::filesystem::path vault = folder / "vault.json";

  try {
    if (mode == "configure" || mode == "resume") {
      NativeWebhookConfiguration::Operations operations;
      operations.loadCredential = [vault]() -> Task<std::optional<NativeWebhookCredential>> {
        co_return loadVault(vault);
      };
      operations.saveCredential = [vault](NativeWebhookCredential credential) -> Task<void> {
        std::ofstream(vault, std::ios::binary | std::ios::trunc) << writeJSON(credential.json());
        co_return;
      };
      operations.read = [session] { return session->webhookPolicy(); };
      operations.configure = [session, stop](JSONValue policy, std::int64_t revision,
                                             std::string operationId) -> Task<JSONValue> {
        if (stop == "before-configure") stopHere(stop);
        auto change = session->configureWebhook(std::move(policy), revision, std::move(operationId));
        JSONValue receipt = co_await change;
        if (stop == "after-configure") stopHere(stop);
        co_return receipt;
      };
      NativeJournaledWebhookConfiguration configuration(binding, directory, std::move(operations));
      if (mode == "configure") {
        run(configuration.update(JSONValue::object({{"enabled", true},
                                                    {"url", receiver},
                                                    {"bearerToken", "tok-kill-table"},
                                                    {"detailLevel", "compact"}})));
        std::cout << "configured" << std::endl;
      } else {
        run(configuration.resume());
        std::cout << "pending " << (configuration.pending() ? 1 : 0) << std::endl;
      }
      return 0;
    }

    NativeWebhookRunner::Operations operations;
    operations.fetch = [session] { return session->webhookDeliveries(); };
    operations.start = [session, stop](std::string taskId, std::string attemptId) -> Task<BackendWebhookTask> {
      // "prepared" is on disk before the start is asked for.
      if (stop == "prepared") stopHere(stop);
      auto started = session->startWebhook(std::move(taskId), std::move(attemptId));
      co_return co_await started;
    };
    operations.deliver = [receiver, stop](BackendWebhookTask task) -> Task<JSONValue> {
      NativeWebhookCredential credential{"conn-1", receiver, "generic", "agent", "tok-kill-table", ""};
      auto send = NativeWebhookSender::send(std::move(task), std::move(credential), HttpConfiguration{});
      JSONValue result = co_await send;
      // "executing" is on disk and the receiver has the body.
      if (stop == "executing") stopHere(stop);
      co_return result;
    };
    operations.complete = [session, stop](std::string taskId, std::string attemptId,
                                          JSONValue result) -> Task<BackendWebhookTask> {
      if (stop == "receipt") stopHere(stop);
      auto settled = session->completeWebhook(std::move(taskId), std::move(attemptId), std::move(result));
      co_return co_await settled;
    };
    NativeJournaledWebhookRunner runner(binding, directory, std::move(operations));
    if (mode == "attempt" || mode == "recover") {
      run(runner.poll());
      std::cout << "left " << (runner.pending() ? 1 : 0) << std::endl;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_webhook_kill_probe: " << e.what() << "\n";
    return 1;
  }
  return 2;
}
