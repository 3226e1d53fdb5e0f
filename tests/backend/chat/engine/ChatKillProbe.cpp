// The program the kill tests stop with SIGKILL: it submits one chat, or
// resumes the pending chats as the store does after a start, against a
// backend and the real Secret Service, and says on standard output where it
// is. A decorator of the item store can hold it forever just before or just
// after one write, which is where the test kills it.
//
//   kw_chat_kill_probe ENDPOINT TOKEN GENERATION NAMESPACE submit ID [before|after SUFFIX]
//   kw_chat_kill_probe ENDPOINT TOKEN GENERATION NAMESPACE resume
//
// Lines written: "paused" when held; "receipt ID STATUS", "progress ID
// STATUS REVISION", "failure ID CODE [query|nextPending]" for each step;
// "done" at the end.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

#include "backend/chat/engine/BackendChat.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/ForwardingItemStore.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

namespace {

using namespace kw;

// Holds the process forever before or after the first add of an account
// that ends with `suffix`.
class HoldingItemStore final : public platform::ForwardingItemStore {
 public:
  HoldingItemStore(std::shared_ptr<platform::ItemStore> inner, std::string when, std::string suffix)
      : ForwardingItemStore(std::move(inner)), when_(std::move(when)), suffix_(std::move(suffix)) {}

  bool add(std::string_view service, std::string_view account, std::string_view data,
           const std::optional<platform::ItemTag>& tag, std::string_view label) override {
    const bool matches = !suffix_.empty() && account.ends_with(suffix_);
    if (matches && when_ == "before") hold();
    bool added = ForwardingItemStore::add(service, account, data, tag, label);
    if (matches && when_ == "after") hold();
    return added;
  }

 private:
  [[noreturn]] static void hold() {
    std::cout << "paused" << std::endl;
    for (;;) ::pause();
  }

  std::string when_;
  std::string suffix_;
};

const char* recoveryWord(const std::optional<ChatRecovery>& recovery) {
  if (!recovery) return "";
  return *recovery == ChatRecovery::query ? " query" : " nextPending";
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("KW_PRIVATE_KEYRING") || argc < 6) {
    std::cerr << "usage (inside tests/with-private-keyring): kw_chat_kill_probe ENDPOINT TOKEN GENERATION NAMESPACE "
                 "submit ID [before|after SUFFIX] | resume\n";
    return 2;
  }
  const std::string endpoint = argv[1], token = argv[2], generation = argv[3], profile = argv[4], mode = argv[5];
  std::string when, suffix;
  if (mode == "submit" && argc >= 9) {
    when = argv[7];
    suffix = argv[8];
  }
  auto keyring = std::make_shared<HoldingItemStore>(std::make_shared<platform::SecretServiceItemStore>(), when, suffix);
  auto vault = KeychainBackendStore::make("Kelwick", profile, keyring);
  BackendBinding binding = BackendBinding::make(endpoint, "srv_fake", "acct_fake", "dev_fake", generation);
  BackendChat chat(BackendClient::make(binding, token, vault, HttpConfiguration{}, "en-US", nullptr));
  ManualExecutor executor;
  auto run = [&](auto task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntil([&] { return handle.isDone(); }, std::chrono::minutes(2));
    return handle.get();
  };
  auto failure = [](const std::string& id, const BackendFailure& f) {
    std::cout << "failure " << id << " " << f.code() << recoveryWord(f.chatRecovery()) << std::endl;
  };
  try {
    if (mode == "submit" && argc >= 7) {
      PendingChat pending{binding, argv[6], "hello from the probe", std::nullopt, std::nullopt};
      try {
        ChatReceipt receipt = run(chat.submit(pending));
        std::cout << "receipt " << pending.operationId << " " << ChatReceipt::rawValue(receipt.status) << std::endl;
      } catch (const BackendFailure& f) {
        failure(pending.operationId, f);
      }
    } else if (mode == "resume") {
      // As the store resumes: the next pending chat not yet dealt with,
      // read back, and its progress followed until its receipt is final.
      std::set<std::string> done;
      while (std::optional<PendingChat> next = run(chat.nextPendingOperation(done))) {
        done.insert(next->operationId);
        try {
          for (;;) {
            ChatReceipt receipt = run(chat.receipt(*next));
            std::cout << "receipt " << next->operationId << " " << ChatReceipt::rawValue(receipt.status) << std::endl;
            if (receipt.terminal()) break;
            ChatProgress progress = run(chat.progress(*next));
            std::cout << "progress " << next->operationId << " " << ChatReceipt::rawValue(progress.status) << " "
                      << progress.revision << std::endl;
          }
        } catch (const BackendFailure& f) {
          failure(next->operationId, f);
        }
      }
    } else {
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_chat_kill_probe: " << e.what() << "\n";
    return 1;
  }
  std::cout << "done" << std::endl;
  return 0;
}
