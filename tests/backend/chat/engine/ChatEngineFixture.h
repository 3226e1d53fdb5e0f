#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/chat/engine/BackendChat.h"
#include "backend/vault/BackendKeychainItems.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {

// How a chat call ended: "ok" or a failure with its fields.
struct ChatOutcome {
  std::string code = "ok";
  std::optional<std::int64_t> status;
  bool outcomeUnknown = false;
  std::optional<ChatRecovery> recovery;

  friend bool operator==(const ChatOutcome&, const ChatOutcome&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const ChatOutcome& o) {
  out << o.code;
  if (o.status) out << " status " << *o.status;
  out << (o.outcomeUnknown ? " unknown" : " known");
  if (o.recovery) out << (*o.recovery == ChatRecovery::query ? " query" : " nextPending");
  return out;
}

inline ChatOutcome failed(std::string code, std::optional<std::int64_t> status = std::nullopt, bool unknown = false,
                          std::optional<ChatRecovery> recovery = std::nullopt) {
  return ChatOutcome{std::move(code), status, unknown, recovery};
}

inline ChatOutcome outcomeOf(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& f) {
    EXPECT_FALSE(f.reason());
    return ChatOutcome{f.code(), f.status(), f.outcomeUnknown(), f.chatRecovery()};
  } catch (const CancellationError&) {
    return failed("CancellationError");
  } catch (const std::exception& e) {
    return failed(std::string("other: ") + e.what());
  }
}

// How a finished spawned call ended.
template <class T>
ChatOutcome outcomeOf(const TaskHandle<T>& handle) {
  try {
    handle.get();
    return {};
  } catch (...) {
    return outcomeOf(std::current_exception());
  }
}

// A chat engine over a fake backend of its own and a vault on an
// in-memory item store, all driven by one manual executor.
class ChatWorld {
 public:
  // Keychain work runs at once on the executor's thread, so that moving
  // virtual time on never times a vault call out; a test that blocks the
  // item store passes an empty launcher (a thread per call).
  static void inlineWork(std::function<void()> job) { job(); }

  explicit ChatWorld(WorkLauncher launch = &inlineWork)
      : store(std::make_shared<platform::FakeItemStore>()),
        vault(KeychainBackendStore::make("Kelwick", "profile01", store, std::move(launch))),
        client(BackendClient::make(binding(), token(), vault, HttpConfiguration{}, "en-US", nullptr)),
        chat(client) {}

  BackendBinding binding() const {
    fake::FakeAccount account = backend.account();
    return BackendBinding::make(backend.endpoint(), account.serverId, account.accountId, account.deviceId,
                                account.generation);
  }
  std::string token() const { return backend.account().tokens.front(); }

  PendingChat pending(std::string operationId, std::string text = "hello there") const {
    return PendingChat{binding(), std::move(operationId), std::move(text), std::nullopt, std::nullopt};
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  template <class T>
  ChatOutcome outcome(Task<T> task) {
    try {
      run(std::move(task));
      return {};
    } catch (...) {
      return outcomeOf(std::current_exception());
    }
  }

  // Runs a spawned call to its end, moving virtual time on by `step`
  // whenever it sleeps.
  template <class T>
  void finish(const TaskHandle<T>& handle, Clock::Duration step = std::chrono::milliseconds(100)) {
    while (!handle.isDone()) {
      ASSERT_TRUE(executor.runUntil([&] { return handle.isDone() || executor.pendingTimers() > 0; }));
      if (!handle.isDone()) executor.advance(step);
    }
  }

  std::vector<std::string> pendingIds() {
    std::vector<std::string> ids;
    for (const PendingChat& c : run(vault->pending(binding()))) ids.push_back(c.operationId);
    return ids;
  }

  // The requests of the chat job routes, as "METHOD route".
  std::vector<std::string> jobRequests() const {
    std::vector<std::string> seen;
    for (const auto& request : backend.requests()) {
      if (request.route.rfind("v1/chat/jobs", 0) == 0) seen.push_back(request.method + " " + request.route);
    }
    return seen;
  }

  // The item account of one of the binding's journal entries
  // (":operation:" or ":terminal:" and the id).
  platform::FakeItemStore::AccountMatch item(const std::string& kind, const std::string& operationId) const {
    return platform::FakeItemStore::account(BackendKeychainItems::prefix(binding()) + kind + operationId);
  }

  ManualExecutor executor;
  fake::FakeBackend backend;
  std::shared_ptr<platform::FakeItemStore> store;
  std::shared_ptr<KeychainBackendStore> vault;
  std::shared_ptr<BackendClient> client;
  BackendChat chat;
};

}  // namespace kw::testing
