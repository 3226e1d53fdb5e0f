// One correction undo in a process of its own, for the kill table, through
// the real session to the fake backend:
//   undo STOP:  undoes the token, killing itself with SIGKILL at the point
//               named ("before-submit": the journal is on disk, nothing sent;
//               "after-submit": the backend applied the undo, its answer
//               never reaches the undo), or finishing ("none");
//   recover:    asks only to finish an undo the journal holds.
// Prints the point before it dies, else "undone OPERATION REVISION", "none"
// or "failed CODE".

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/corrections/NativeJournaledActivityCorrectionUndo.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace {

using namespace kw;

void dieAt(const std::string& point) {
  std::cout << point << std::endl;
  ::raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: kw_correction_kill_probe undo|recover ENDPOINT FOLDER TOKEN STOP\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::filesystem::path folder = argv[3];
  const std::string token = argv[4];
  const std::string stop = argv[5];
  if (mode != "undo" && mode != "recover") return 2;
  const BackendBinding binding = BackendBinding::make(argv[2], "srv_fake", "acct_fake", "dev_fake", "gen_1");
  auto client = BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr);
  auto session = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
  VirtualClock clock(Clock::system().now(), Clock::system().wallNow());
  ManualExecutor executor(clock);

  // The calls as the store ties them to its session.
  NativeCorrectionUndoCalls calls;
  calls.revision = [session]() -> Task<std::int64_t> {
    auto read = session->activityMatters("today", std::nullopt);
    const JSONValue matters = co_await read;
    co_return static_cast<std::int64_t>(matters.number("revision", -1));
  };
  calls.submit = [session, stop](std::string undoToken, std::int64_t revision,
                                 std::string operationId) -> Task<JSONValue> {
    if (stop == "before-submit") dieAt(stop);
    auto send = session->undoActivityCorrection(std::move(undoToken), revision, std::move(operationId));
    JSONValue receipt = co_await send;
    if (stop == "after-submit") dieAt(stop);
    co_return receipt;
  };
  calls.receipt = [session](std::string operationId) { return session->activityReceipt(std::move(operationId)); };
  NativeJournaledActivityCorrectionUndo undo(binding, folder / "correction-undo", std::move(calls));

  try {
    auto handle = spawn(executor, undo.undo(token, mode == "recover"));
    executor.runUntil([&] { return handle.isDone(); }, std::chrono::seconds(60));
    const std::optional<JSONValue> receipt = handle.get();
    if (!receipt) {
      std::cout << "none" << std::endl;
    } else {
      std::cout << "undone " << receipt->text("operationId", "") << " "
                << static_cast<std::int64_t>(receipt->number("revision", -1)) << std::endl;
    }
  } catch (const BackendFailure& failure) {
    std::cout << "failed " << failure.code() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "kw_correction_kill_probe: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
