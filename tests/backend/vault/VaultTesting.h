#pragma once

// What the vault's tests share: a vault over an item store, a manual
// executor whose clock is the watchdog's, and ways to run one vault call to
// its end and name its outcome.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/PendingChat.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/ItemStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"

namespace kw::testing {

inline BackendBinding bindingFor(std::string generation, std::string deviceID = "dev") {
  return BackendBinding{"https://backend.example/base", "srv", "acct", std::move(deviceID), std::move(generation)};
}

inline PendingChat chatFor(const BackendBinding& binding, std::string operationId, std::string text = "hello") {
  return PendingChat{binding, std::move(operationId), std::move(text), std::nullopt, std::nullopt};
}

inline ChatReceipt receiptFor(const BackendBinding& binding, std::string operationId, ChatReceipt::Status status) {
  return ChatReceipt{std::move(operationId), binding.generation, status, std::nullopt, std::nullopt};
}

// "ok", the failure's code, or the kind of another error.
inline std::string describe(const std::exception_ptr& error) {
  if (!error) return "ok";
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& e) {
    return e.code();
  } catch (const CancellationError&) {
    return "CancellationError";
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
}

// Runs each keychain job on a thread of its own, as the program does, but
// joins those threads when it goes instead of leaving them detached. A
// thread that is still exiting when the test program ends has not yet had
// OpenSSL free what it keeps for each thread (the random generator a token
// was drawn from): the leak check would report OpenSSL's state, depending
// on which of the two ended first.
class JoinedJobThreads {
 public:
  JoinedJobThreads() = default;
  JoinedJobThreads(const JoinedJobThreads&) = delete;
  JoinedJobThreads& operator=(const JoinedJobThreads&) = delete;
  ~JoinedJobThreads() { join(); }

  // Waits for every job started so far: a test releases what it holds in
  // the store before it ends.
  void join() {
    std::vector<std::thread> started;
    {
      std::lock_guard lock(mutex_);
      started.swap(threads_);
    }
    for (std::thread& thread : started) thread.join();
  }

  WorkLauncher launcher() {
    return [this](std::function<void()> job) {
      std::lock_guard lock(mutex_);
      threads_.emplace_back(std::move(job));
    };
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

class VaultHarness {
 public:
  // Without a launcher of the test's, each job runs on a thread of its own.
  explicit VaultHarness(std::shared_ptr<platform::ItemStore> store, WorkLauncher launch = {})
      : store_(std::move(store)),
        launch_(launch ? std::move(launch) : threads_.launcher()),
        vault_(KeychainBackendStore::make("Kelwick", "profile01", store_, launch_)) {}
  // The jobs end while the executor they post their results to is there.
  ~VaultHarness() { threads_.join(); }
  VaultHarness(const VaultHarness&) = delete;
  VaultHarness& operator=(const VaultHarness&) = delete;

  KeychainBackendStore& vault() { return *vault_; }
  ManualExecutor& executor() { return executor_; }
  static std::string service() { return "Kelwick:profile01"; }

  // A vault over the same items, as the next run of the program makes it.
  void reopen() { vault_ = KeychainBackendStore::make("Kelwick", "profile01", store_, launch_); }

  // Runs a call to its end (its keychain work runs on threads of its own)
  // and gives its value, or throws its failure.
  template <class T>
  T await(Task<T> task) {
    auto handle = spawn(executor_, std::move(task));
    if (!executor_.runUntil([&] { return handle.isDone(); })) throw std::runtime_error("the call never ended");
    return handle.get();
  }

  // The outcome of a call: "ok" or its failure's code.
  template <class T>
  std::string outcome(Task<T> task) {
    try {
      await(std::move(task));
      return "ok";
    } catch (...) {
      return describe(std::current_exception());
    }
  }

  // The failure a call ends with; fails the test when it succeeds.
  template <class T>
  BackendFailure failure(Task<T> task) {
    try {
      await(std::move(task));
    } catch (const BackendFailure& e) {
      return e;
    }
    ADD_FAILURE() << "the call succeeded";
    return BackendFailure("none");
  }

 private:
  JoinedJobThreads threads_;
  std::shared_ptr<platform::ItemStore> store_;
  WorkLauncher launch_;
  ManualExecutor executor_;
  std::shared_ptr<KeychainBackendStore> vault_;
};

}  // namespace kw::testing
