// The device-read runner in a process of its own, for the kill table,
// through the real session to the fake backend:
//   poll STOP:  polls once, stopping at the point named ("pending": the
//               task is journaled and its read under way; "outcome": the
//               outcome is journaled, the submit not sent; "submitted": the
//               backend has taken the outcome, the journal still holds it);
//   poll none:  polls once, as a new start over the same folder.
// A stop prints its name and waits to be killed. Every read is noted in
// "reads.log" of the folder, so that a test sees a task read twice.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/devicehost/NativeJournaledDeviceReadRunner.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"

namespace {

using namespace kw;

[[noreturn]] void stopHere(const std::string& point) {
  std::cout << point << std::endl;
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[1]) != "poll") {
    std::cerr << "usage: kw_device_read_kill_probe poll ENDPOINT FOLDER STOP\n";
    return 2;
  }
  const std::filesystem::path folder = argv[3];
  const std::string stop = argv[4];
  const BackendBinding binding = BackendBinding::make(argv[2], "srv_fake", "acct_fake", "dev_fake", "gen_1");
  auto client = BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr);
  auto session = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
  // Virtual time that starts at the machine's wall time, so that the
  // backend's deadlines mean what they say.
  VirtualClock clock(Clock::system().now(), Clock::system().wallNow());
  ManualExecutor executor(clock);

  NativeDeviceReadRunner::Operations operations;
  operations.fetch = [session] { return session->deviceReads(); };
  operations.read = [folder, stop](BackendDeviceReadTask task) -> Task<JSONValue> {
    std::ofstream(folder / "reads.log", std::ios::app) << task.taskId << "\n";
    if (stop == "pending") stopHere(stop);
    co_return JSONValue::object({{"status", "complete"}, {"finalUrl", task.url}, {"html", "<p>" + task.taskId + "</p>"}});
  };
  operations.submit = [session, stop](BackendDeviceReadTask task, JSONValue outcome) -> Task<void> {
    if (stop == "outcome") stopHere(stop);
    auto submitting = session->completeDeviceRead(std::move(task), std::move(outcome));
    co_await submitting;
    if (stop == "submitted") stopHere(stop);
  };
  try {
    NativeJournaledDeviceReadRunner runner(executor, binding, folder / "device", std::move(operations));
    auto handle = spawn(executor, runner.poll());
    executor.runUntil([&] { return handle.isDone(); }, std::chrono::seconds(60));
    handle.get();
    std::cout << "left " << runner.records().size() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "kw_device_read_kill_probe: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
