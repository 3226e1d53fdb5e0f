#include "services/SharedEngineProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "services/PosixError.h"
#include "services/ProcessExit.h"
#include "services/ReleasedGuardianReaper.h"
#include "services/SharedSpawn.h"
#include "support/async/Cancellation.h"
#include "support/async/Readiness.h"

namespace kw {

namespace {

struct Owners {
  std::mutex lock;
  std::vector<std::weak_ptr<SharedEngineProcess>> list;  // creation order

  void prune() {
    std::erase_if(list, [](const auto& owner) { return owner.expired(); });
  }
};

Owners& owners() {
  static Owners shared;
  return shared;
}

// The helper's argument or environment list as the C functions take it.
class CStringList {
 public:
  explicit CStringList(std::vector<std::string> items) : items_(std::move(items)) {
    for (auto& item : items_) pointers_.push_back(item.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> items_;
  std::vector<char*> pointers_;
};

constexpr auto kRecheckInterval = std::chrono::milliseconds(20);

std::int32_t decodeStatus(int status) {
  if ((status & 0x7f) != 0) return 128 + (status & 0x7f);
  return (status >> 8) & 0xff;
}

}  // namespace

std::shared_ptr<SharedEngineProcess> SharedEngineProcess::start(const std::string& guardian,
                                                                const std::string& directory,
                                                                const std::vector<std::string>& arguments,
                                                                const std::map<std::string, std::string>& environment,
                                                                Purpose purpose) {
  CStringList argv(arguments);
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  // Never null: an empty dictionary gives the helper an empty environment.
  CStringList envp(std::move(entries));

  KWSharedSpawnResult spawned{};
  const int failure = KWSharedSpawn(guardian.c_str(), directory.c_str(), argv.get(), envp.get(), &spawned);
  if (failure != 0) throw PosixError(failure);

  std::shared_ptr<SharedEngineProcess> handle(
      new SharedEngineProcess(spawned.pid, spawned.input, spawned.output, spawned.errors, spawned.lease, purpose));
  Owners& shared = owners();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.prune();
  shared.list.push_back(handle);
  return handle;
}

SharedEngineProcess::SharedEngineProcess(std::int32_t pid, int input, int output, int errors, int lease,
                                         Purpose purpose)
    : processIdentifier_(pid), input_(input), output_(output), errors_(errors), purpose_(purpose), lease_(lease) {}

SharedEngineProcess::~SharedEngineProcess() {
  bool reaped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    lease_.reset();
    reaped = reaped_;
  }
  // Nobody can ask this handle any more: the guardian, which exits shortly
  // now that its lease is closed, is reaped in the background.
  if (!reaped) reapWhenExited(processIdentifier_);
}

bool SharedEngineProcess::isRunning() {
  std::lock_guard<std::mutex> guard(lock_);
  if (reaped_) return false;
  int status = 0;
  const pid_t done = waitpid(processIdentifier_, &status, WNOHANG);
  if (done == processIdentifier_) {
    status_ = decodeStatus(status);
    reaped_ = true;
    return false;
  }
  if (done < 0 && errno == ECHILD) {
    reaped_ = true;
    return false;
  }
  return true;
}

std::int32_t SharedEngineProcess::terminationStatus() {
  std::lock_guard<std::mutex> guard(lock_);
  return status_;
}

void SharedEngineProcess::terminate() { closeLease(); }

void SharedEngineProcess::closeLease() {
  std::lock_guard<std::mutex> guard(lock_);
  lease_.reset();
}

std::vector<std::shared_ptr<SharedEngineProcess>> SharedEngineProcess::liveOwners() {
  Owners& shared = owners();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.prune();
  std::vector<std::shared_ptr<SharedEngineProcess>> live;
  for (const auto& owner : shared.list) {
    if (auto handle = owner.lock()) live.push_back(std::move(handle));
  }
  return live;
}

Task<bool> SharedEngineProcess::stopAllAndWait(std::vector<std::shared_ptr<SharedEngineProcess>> owners,
                                               double timeout) {
  for (const auto& handle : owners) handle->closeLease();
  Executor& executor = co_await currentExecutor();
  const Clock::TimePoint deadline = executor.now() + durationFromSeconds(timeout);
  for (const auto& handle : owners) {
    if (!handle->isRunning()) continue;
    // Readable once the guardian has exited. Opening it cannot pick up a
    // stranger: the pid stays ours until we reap it.
    const UniqueFd exited(openProcessExit(handle->processIdentifier()));
    while (handle->isRunning()) {
      if (executor.now() >= deadline) co_return false;
      // Without a pidfd (no descriptor left), look again every 20 ms.
      const Clock::TimePoint until = exited ? deadline : std::min(deadline, executor.now() + kRecheckInterval);
      co_await readable(exited.get(), until, Cancellable::no);
    }
  }
  co_return true;
}

}  // namespace kw
