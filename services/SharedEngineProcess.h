#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/async/Task.h"
#include "support/files/UniqueFd.h"

namespace kw {

// One helper program running under its own guardian. Closing the lease (the
// lifeline's write end) is the only way to stop the helper: the guardian then
// stops the helper's whole process group and exits with its status.
class SharedEngineProcess {
 public:
  enum class Purpose { speech, transcription, ocr, legacySource, officialAccount };

  // Starts `guardian` in `directory` for the helper whose whole argument
  // vector is `arguments` (program path first); `environment` is the
  // helper's complete environment. Throws PosixError when the guardian
  // cannot be started.
  static std::shared_ptr<SharedEngineProcess> start(const std::string& guardian, const std::string& directory,
                                                    const std::vector<std::string>& arguments,
                                                    const std::map<std::string, std::string>& environment,
                                                    Purpose purpose);
  ~SharedEngineProcess();
  SharedEngineProcess(const SharedEngineProcess&) = delete;
  SharedEngineProcess& operator=(const SharedEngineProcess&) = delete;

  // The guardian's pid (not the helper's).
  std::int32_t processIdentifier() const noexcept { return processIdentifier_; }
  // The helper's standard streams, on this side of their pipes (write them
  // with `writeAll`: a gone helper gives EPIPE).
  UniqueFd& input() noexcept { return input_; }
  UniqueFd& output() noexcept { return output_; }
  UniqueFd& errors() noexcept { return errors_; }
  Purpose purpose() const noexcept { return purpose_; }

  // Never blocks: reaps the guardian when it has exited.
  bool isRunning();
  // The guardian's exit status once reaped, -1 before.
  std::int32_t terminationStatus();
  // Closes the lease; later calls do nothing. Does not wait.
  void terminate();

  // Every handle still alive, in creation order.
  static std::vector<std::shared_ptr<SharedEngineProcess>> liveOwners();
  // Closes every lease, then waits until all guardians are reaped: true when
  // that happened within `timeout` seconds of the awaiting task's executor
  // clock. It wakes when a guardian exits (a pidfd becomes readable), not on
  // a timer. Cancelling the awaiting task does not end the wait: the quit
  // sequence that awaits it must know whether the helpers are gone.
  static Task<bool> stopAllAndWait(std::vector<std::shared_ptr<SharedEngineProcess>> owners, double timeout);

 private:
  SharedEngineProcess(std::int32_t pid, int input, int output, int errors, int lease, Purpose purpose);
  void closeLease();

  const std::int32_t processIdentifier_;
  UniqueFd input_;
  UniqueFd output_;
  UniqueFd errors_;
  const Purpose purpose_;
  std::mutex lock_;  // guards the three below
  UniqueFd lease_;
  bool reaped_ = false;
  std::int32_t status_ = -1;
};

}  // namespace kw
