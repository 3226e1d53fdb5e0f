#include "app/shell/NativeQuitController.h"

#include <algorithm>
#include <exception>
#include <string>

#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"

namespace kw {

NativeQuitController::NativeQuitController(Executor& main, Hooks hooks) : main_(main), hooks_(std::move(hooks)) {}

// A cleanup still sleeping (between answers, or while helpers are polled)
// would otherwise wake into a controller that is gone.
NativeQuitController::~NativeQuitController() {
  if (cleanupTask_) cleanupTask_->cancel();
}

void NativeQuitController::line(std::string_view text) const {
  if (hooks_.diagnostic) hooks_.diagnostic(text);
}

NativeQuitController::Reply NativeQuitController::request() {
  if (finished_) {
    line("quit-request after-shutdown");
    return Reply::terminateNow;
  }
  repliesPending_ += 1;
  line("quit-request pending=" + std::to_string(repliesPending_) + " stopping=" + (stopping_ ? "true" : "false"));
  // The running cleanup answers this request too.
  if (stopping_) return Reply::terminateLater;
  stopping_ = true;
  if (hooks_.phase) hooks_.phase("shutdown-requested");
  auto helpers = hooks_.liveOwners ? hooks_.liveOwners() : std::vector<std::shared_ptr<SharedEngineProcess>>{};
  if (hooks_.stopActivity) hooks_.stopActivity();
  // One absolute deadline bounds both the store and the helpers.
  const Clock::TimePoint until = main_.now() + deadline;
  cleanupTask_ = spawn(main_, cleanup(std::move(helpers), until));
  return Reply::terminateLater;
}

Task<void> NativeQuitController::cleanup(std::vector<std::shared_ptr<SharedEngineProcess>> first,
                                         Clock::TimePoint until) {
  bool accepted = true;
  if (hooks_.prepare) {
    try {
      auto preparing = hooks_.prepare(until);
      accepted = co_await preparing;
    } catch (const CancellationError&) {
      throw;
    } catch (const std::exception&) {
      // A preparation that fails cannot hold the program hostage: the quit
      // goes on as if it had finished.
      accepted = true;
    }
  }
  if (!accepted) {
    stopping_ = false;
    if (hooks_.restoreAfterRefusal) hooks_.restoreAfterRefusal();
    co_await deliver(false);
    co_return;
  }
  // Helpers started while the store prepared are reaped too, after the
  // first ones, each once.
  auto helpers = std::move(first);
  if (hooks_.liveOwners) {
    for (auto& later : hooks_.liveOwners()) {
      if (std::find(helpers.begin(), helpers.end(), later) == helpers.end()) helpers.push_back(std::move(later));
    }
  }
  if (hooks_.stopServices) hooks_.stopServices();
  const bool drained = co_await reap(std::move(helpers), until);
  line(std::string("quit-cleanup drained=") + (drained ? "true" : "false"));
  finished_ = true;
  if (hooks_.phase) hooks_.phase(drained ? "shutdown-drained" : "shutdown-timeout");
  co_await deliver(true);
}

Task<bool> NativeQuitController::reap(std::vector<std::shared_ptr<SharedEngineProcess>> helpers,
                                      Clock::TimePoint until) {
  while (true) {
    // isRunning never blocks; it reaps a helper that has exited and counts
    // one that is no longer our child as gone.
    const bool running =
        std::any_of(helpers.begin(), helpers.end(), [](const auto& helper) { return helper->isRunning(); });
    if (!running) co_return true;
    if (main_.now() >= until) {
      // The guardians end their helpers' process groups once their
      // lifelines close.
      for (const auto& helper : helpers) helper->terminate();
      line("engine-owned-shutdown-timeout");
      co_return false;
    }
    co_await sleep(pollInterval);
  }
}

Task<void> NativeQuitController::deliver(bool answer) {
  while (repliesPending_ >= 1) {
    repliesPending_ -= 1;
    line(std::string("quit-reply ") + (answer ? "true" : "false") + " remaining=" + std::to_string(repliesPending_));
    if (hooks_.reply) hooks_.reply(answer);
    co_await sleep(replyInterval);
  }
}

}  // namespace kw
