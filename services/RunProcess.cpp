#include "services/RunProcess.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "services/PosixError.h"
#include "services/ProcessExit.h"
#include "services/SharedEngineProcess.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Readiness.h"
#include "support/async/Sleep.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/NativeError.h"
#include "support/files/UniqueFd.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr auto kReapInterval = std::chrono::milliseconds(20);
constexpr std::size_t kReadSize = 4096;

// Reads the helper's standard output and error until both end, or until it
// is told to stop, and drops what it reads.
class Drain {
 public:
  Drain(int output, int errors) : stop_(::eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this, output, errors] { run(output, errors); });
  }
  ~Drain() { finish(); }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

  // Blocks until the thread has ended; the descriptors may be closed after.
  void finish() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    if (stop_) [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }

 private:
  void run(int output, int errors) {
    pollfd fds[3] = {{output, POLLIN, 0}, {errors, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    char buffer[kReadSize];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[2].revents != 0) return;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        // End of stream, or an error a retry will not mend: stop watching.
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) fds[i].fd = -1;
      }
    }
  }

  UniqueFd stop_;
  std::thread thread_;
};

// Closes the lifeline, then on `worker` waits until the guardian is reaped,
// ends the reader and closes both read pipes.
void cleanUp(std::shared_ptr<SharedEngineProcess> process, std::shared_ptr<Drain> drain, Executor& worker) {
  process->terminate();
  worker.post([process = std::move(process), drain = std::move(drain)] {
    while (process->isRunning()) std::this_thread::sleep_for(kReapInterval);
    drain->finish();
    process->output().close();
    process->errors().close();
  });
}

}  // namespace

Task<void> runProcess(std::string executable, std::vector<std::string> arguments, double timeout,
                      std::string guardianExecutable, std::map<std::string, std::string> environment,
                      Executor& worker) {
  const bool cancelledBefore = co_await isCancelled();
  if (cancelledBefore) throw CancellationError();

  std::error_code ignored;
  const std::string directory = std::filesystem::current_path(ignored).string();
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::shared_ptr<SharedEngineProcess> process = SharedEngineProcess::start(
      guardianExecutable, directory, argv, environment, SharedEngineProcess::Purpose::transcription);
  // The helper reads no input. Releasing the handle on a throw closes the
  // lifeline.
  if (process->input().close() != 0) throw PosixError(errno);
  auto drain = std::make_shared<Drain>(process->output().get(), process->errors().get());

  Executor& executor = co_await currentExecutor();
  const std::string name = std::filesystem::path(executable).filename().string();
  const Clock::TimePoint deadline = executor.now() + durationFromSeconds(std::max(timeout, 0.001));
  std::exception_ptr failure;
  for (;;) {
    if (!process->isRunning()) {
      const std::int32_t status = process->terminationStatus();
      if (status != 0) {
        failure = std::make_exception_ptr(NativeError(L("%@ 执行失败（%@）。", {name, std::to_string(status)})));
      }
      break;
    }
    const bool cancelled = co_await isCancelled();
    if (cancelled) {
      failure = std::make_exception_ptr(CancellationError());
      break;
    }
    if (executor.now() >= deadline) {
      failure = std::make_exception_ptr(NativeError(L("%@ 执行超时。", {name})));
      break;
    }
    try {
      auto pause = sleep(kPollInterval);
      co_await pause;
    } catch (const CancellationError&) {
      failure = std::current_exception();
      break;
    }
  }

  if (failure) {
    // The guardian ends the helper's whole process group once its lifeline
    // closes, then exits. The error reaches the caller only after that,
    // also when the caller was cancelled: this wait does not end early.
    process->terminate();
    const UniqueFd exited(openProcessExit(process->processIdentifier()));
    while (process->isRunning()) {
      const Clock::TimePoint until = exited ? Clock::TimePoint::max() : executor.now() + kPollInterval;
      auto exit = readable(exited.get(), until, Cancellable::no);
      co_await exit;
    }
  }
  cleanUp(process, std::move(drain), worker);
  if (failure) std::rethrow_exception(failure);
}

Task<void> runProcess(std::string executable, std::vector<std::string> arguments, double timeout,
                      std::string guardianExecutable, std::map<std::string, std::string> environment) {
  return runProcess(std::move(executable), std::move(arguments), timeout, std::move(guardianExecutable),
                    std::move(environment), ThreadPoolExecutor::shared());
}

}  // namespace kw
