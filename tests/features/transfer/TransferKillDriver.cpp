// The program the transfer kill tests stop with SIGKILL: it begins or
// resumes a legacy profile import in a profile folder, or runs one profile
// export step into a folder, against a backend and the real Secret Service,
// and kills itself at the step named on its command line. It says on
// standard output where it is.
//
//   kw_transfer_kill_driver PROFILE ENDPOINT TOKEN begin SOURCE [STEP]
//   kw_transfer_kill_driver PROFILE ENDPOINT TOKEN resume
//   kw_transfer_kill_driver PROFILE ENDPOINT TOKEN export DESTINATION [STEP]
//
// Lines written: "step NAME" as each step is reached, then "confirmed
// GENERATION", "preparing ID", "ready PATH" or "failure CODE".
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
#include "features/transfer/NativeJournaledProfileExporter.h"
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
  const std::string source = argc >= 6 ? argv[5] : "";
  const std::string killAt = argc >= 7 ? argv[6] : "";
  const auto onStep = [&killAt](std::string_view step) {
    std::cout << "step " << step << std::endl;
    if (step == killAt) ::raise(SIGKILL);
  };

  ManualExecutor executor;
  auto vault = KeychainBackendStore::make("Kelwick", KeychainBackendStore::profileNamespace(profile.string()),
                                          std::make_shared<platform::SecretServiceItemStore>(),
                                          [](std::function<void()> job) { job(); });
  auto connection = std::make_shared<NativeBackendConnection>(profile / "native-client", vault, nullptr);
  try {
    if (mode == "begin" || mode == "export") {
      run(executor, vault->saveConnectionCredential(
                        BackendConnectionCredential::make(endpoint, "srv_fake", "acct_fake", "dev_fake", token)));
    }
    if (mode == "export") {
      std::shared_ptr<NativeBackendSession> session = run(executor, connection->restore(HttpConfiguration{}, std::nullopt));
      if (!session) throw BackendFailure("session_missing");
      NativeJournaledProfileExporter exporter(profile / "capture" / "profile-export", session);
      exporter.onStep = onStep;
      const JSONValue result = run(executor, exporter.exportTo(source));
      if (result.text("status", "") == "ready") {
        std::cout << "ready " << result.text("path", "") << std::endl;
      } else {
        std::cout << "preparing " << result.text("exportId", "") << std::endl;
      }
      return 0;
    }
    NativeJournaledProfileImporter importer(profile / "native-client", connection, HttpConfiguration{}, nullptr);
    importer.onStep = onStep;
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
