// A separate program for the crash tests of the journaled activity jobs: it
// submits one job, or recovers the journal, against a backend and the
// Secret Service, so that a test can kill it at a chosen step.
//
//   kw_activity_job_probe submit ENDPOINT PROFILE STOP KIND ID
//     STOP: "after-save" stops once the job is in the keyring, "none" runs
//     on, "before-finish" stops when the settled job is about to leave the
//     journal. Each stop prints "stopped" and then waits to be killed.
//     KIND: recap, retry or reprocess.
//   kw_activity_job_probe recover ENDPOINT PROFILE
//     Lists the journal and polls every job until it settles (at most four
//     reads each), printing "settled ID", "unsettled ID" or
//     "failed ID CODE STATUS", then "left ID" for each job still journaled.
//
// The fake backend's account is the default one.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "backend/session/NativeBackendSession.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/ForwardingItemStore.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

namespace {

using namespace kw;

[[noreturn]] void stopHere() {
  std::cout << "stopped" << std::endl;
  for (;;) ::pause();
}

// The Secret Service with a stop: after the first add, or before the first
// delete by tag.
class StoppingItemStore final : public platform::ForwardingItemStore {
 public:
  StoppingItemStore(std::shared_ptr<platform::ItemStore> inner, std::string stop)
      : ForwardingItemStore(std::move(inner)), stop_(std::move(stop)) {}

  bool add(std::string_view service, std::string_view account, std::string_view data,
           const std::optional<platform::ItemTag>& tag, std::string_view label) override {
    bool added = ForwardingItemStore::add(service, account, data, tag, label);
    if (stop_ == "after-save") stopHere();
    return added;
  }
  void removeIfTag(std::string_view service, std::string_view account, const platform::ItemTag& tag) override {
    if (stop_ == "before-finish") stopHere();
    ForwardingItemStore::removeIfTag(service, account, tag);
  }

 private:
  std::string stop_;
};

PaidActivityRequest requestOf(const std::string& kind) {
  if (kind == "recap") return {PaidActivityRequest::Recap{"yesterday", std::nullopt}};
  if (kind == "retry") return {PaidActivityRequest::RetryBatch{"batch_1"}};
  return {PaidActivityRequest::ReprocessDay{std::nullopt, "2026-03-01", true, 20, std::nullopt}};
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("KW_PRIVATE_KEYRING") || argc < 4) {
    std::cerr << "usage (inside tests/with-private-keyring): kw_activity_job_probe submit ENDPOINT PROFILE STOP KIND ID"
                 " | recover ENDPOINT PROFILE\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string endpoint = argv[2];
  const std::string profile = argv[3];
  const std::string stop = mode == "submit" && argc == 7 ? argv[4] : "none";
  auto store = std::make_shared<StoppingItemStore>(std::make_shared<platform::SecretServiceItemStore>(), stop);
  auto vault = KeychainBackendStore::make("Kelwick", profile, store);
  BackendBinding binding = BackendBinding::make(endpoint, "srv_fake", "acct_fake", "dev_fake", "gen_1");
  auto client = BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr);
  NativeBackendSession session(client, {}, nullptr, vault);
  ManualExecutor executor;
  auto run = [&](auto task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntil([&] { return handle.isDone(); });
    return handle.get();
  };
  try {
    if (mode == "submit" && argc == 7) {
      auto operation = PendingActivityOperation::make(binding, argv[6], requestOf(argv[5]));
      ActivityOperationReceipt receipt = run(session.submitActivityOperation(operation));
      std::cout << "receipt " << receipt.status() << std::endl;
      return 0;
    }
    if (mode == "recover") {
      for (const PendingActivityOperation& operation : run(session.pendingActivityOperations())) {
        std::string outcome = "unsettled";
        for (int read = 0; read < 4 && outcome == "unsettled"; ++read) {
          try {
            if (run(session.activityOperationReceipt(operation)).settled()) outcome = "settled";
          } catch (const BackendFailure& failure) {
            outcome = "failed " + failure.code() + " " + std::to_string(failure.status().value_or(0));
            std::cout << "failed " << operation.operationId << " " << failure.code() << " "
                      << failure.status().value_or(0) << std::endl;
          }
        }
        if (outcome.rfind("failed", 0) != 0) std::cout << outcome << " " << operation.operationId << std::endl;
      }
      for (const PendingActivityOperation& operation : run(session.pendingActivityOperations())) {
        std::cout << "left " << operation.operationId << std::endl;
      }
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_activity_job_probe: " << e.what() << "\n";
    return 1;
  }
  return 2;
}
