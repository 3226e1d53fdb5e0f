// The program the import kill tests stop with SIGKILL: it begins or resumes
// a legacy profile import in a profile folder, against a backend and the
// real Secret Service, and kills itself at the import step named on its
// command line. It says on standard output where it is.
//
//   kw_transfer_kill_driver PROFILE ENDPOINT TOKEN begin SOURCE [STEP]
//   kw_transfer_kill_driver PROFILE ENDPOINT TOKEN resume
//
// Lines written: "step NAME" as each step is reached, then "confirmed
// GENERATION" or "failure CODE".
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "backend/vault/KeychainBackendStore.h"
#include "features/transfer/NativeJournaledProfileImporter.h"
#include "features/transfer/NativeLegacyFailure.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

namespace {

using namespace kw;

// Runs a task to its end; the confirmation's short waits pass at once.
template <class T>
T run(ManualExecutor& executor, Task<T> task) {
  auto handle = spawn(executor, std::move(task));
  for (;;) {
    executor.runUntil([&] { return handle.isDone() || executor.pendingTimers() > 0; }, std::chrono::minutes(2));
    if (handle.isDone()) break;
    executor.advance(*executor.nextDeadline() - executor.now());
  }
  return handle.get();
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("KW_PRIVATE_KEYRING") || argc < 5) {
    std::cerr << "usage (inside tests/with-private-keyring): kw_transfer_kill_driver PROFILE ENDPOINT TOKEN "
                 "begin SOURCE [STEP] | resume\n";
    return 2;
  }
  const std::filesystem::path profile = argv[1];
  const std::string endpoint = argv[2], token = argv[3], mode = argv[4];
  const std::string source = mode == "begin" && argc >= 6 ? argv[5] : "";
  const std::string killAt = mode == "begin" && argc >= 7 ? argv[6] : (mode == "resume" && argc >= 6 ? argv[5] : "");

  ManualExecutor executor;
  auto vault = KeychainBackendStore::make("Kelwick", KeychainBackendStore::profileNamespace(profile.string()),
                                          std::make_shared<platform::SecretServiceItemStore>(),
                                          [](std::function<void()> job) { job(); });
  auto connection = std::make_shared<NativeBackendConnection>(profile / "native-client", vault, nullptr);
  try {
    if (mode == "begin") {
      run(executor, vault->saveConnectionCredential(
                        BackendConnectionCredential::make(endpoint, "srv_fake", "acct_fake", "dev_fake", token)));
    }
    NativeJournaledProfileImporter importer(profile / "native-client", connection, HttpConfiguration{}, nullptr);
    importer.onStep = [&killAt](std::string_view step) {
      std::cout << "step " << step << std::endl;
      if (step == killAt) ::raise(SIGKILL);
    };
    std::shared_ptr<NativeBackendSession> session =
        mode == "begin" ? run(executor, importer.begin(source, true)) : run(executor, importer.resume());
    std::cout << "confirmed " << (session ? session->binding().generation : std::string("none")) << std::endl;
  } catch (const BackendFailure& failure) {
    std::cout << "failure " << failure.code() << std::endl;
  } catch (const NativeLegacyFailure& failure) {
    std::cout << "failure " << failure.code() << std::endl;
  } catch (const std::exception& e) {
    std::cout << "failure " << e.what() << std::endl;
  }
  return 0;
}
