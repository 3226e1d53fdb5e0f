#include <chrono>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backend/chat/ChatEventTypes.h"
#include "backend/chat/ChatProgress.h"
#include "backend/chat/ChatReceipt.h"
#include "backend/chat/engine/BackendChat.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/async/Cancellation.h"
#include "support/async/Sleep.h"
#include "support/base/CaughtError.h"

// Following a chat job that did not come back final at once (or that a
// restart found unfinished in the journal) until its receipt is final, and
// publishing that receipt. Every decision after a wait is taken again from
// the store's state: a newer turn, a stop or another data source wins.

namespace kw {

namespace {

// How long a job is followed before its outcome counts as unknown.
constexpr double resumeDeadlineSeconds = 180;

JSONValue intentValue(const std::string& intent) { return intent.empty() ? JSONValue() : JSONValue(intent); }

JSONValue presenceEvent(const std::string& id, const std::string& intent) {
  return JSONValue::object({{"type", chatEvent::presence}, {"id", JSONValue(id)}, {"intent", intentValue(intent)}});
}

JSONValue errorEvent(const std::string& id) {
  return JSONValue::object({{"type", chatEvent::error}, {"id", JSONValue(id)}});
}

// A failure leaves the turn completed in the journal, where no lookup
// resumes it and the next start forgets it.
Task<void> forgetDelivered(BackendChat chat, PendingChat pending) {
  try {
    auto forget = chat.forgetCompleted(std::move(pending));
    co_await forget;
  } catch (...) {
    // Nothing is lost: the turn stays completed in the journal, and the next start forgets it.
  }
}

}  // namespace

void NativeStore::sendChatEvent(JSONValue event) {
  if (onChatEvent) onChatEvent(event);
}

void NativeStore::resume(PendingChat operation, Session session, std::set<std::string> checkedOperationIDs) {
  KW_CHECK_SEQUENCE(sequence_);
  const std::int64_t generationAtStart = *dataGeneration_;
  checkedOperationIDs.insert(operation.operationId);
  activeOperation = operation;
  isBusy.set(true);
  // A task following an older turn is left to fail its ownership test.
  chatTask = spawn(executor(), followChat(life_.token(), std::move(operation), std::move(session), generationAtStart,
                                          std::move(checkedOperationIDs)));
}

Task<void> NativeStore::followChat(LivenessToken alive, PendingChat pending, Session session,
                                   std::int64_t generationAtStart, std::set<std::string> checked) {
  const BackendChat chat(session->client());
  const double started = chatClock();
  std::int64_t lastRevision = -1;
  const auto current = [&] { return alive && *dataGeneration_ == generationAtStart && *isConnected; };
  const auto owner = [&] { return current() && activeOperation == pending; };
  const auto free = [&] { return current() && backendSession == session && !activeOperation; };

  std::exception_ptr failure;
  try {
    for (;;) {
      // A store gone during the pause leaves nothing to poll for.
      if (!alive) co_return;
      if (chatClock() >= started + resumeDeadlineSeconds) throw BackendFailure("outcome_unknown", std::nullopt, true);
      co_await checkCancellation();
      const ChatReceipt receipt = co_await chat.receipt(pending);
      if (!owner()) co_return;
      if (receipt.terminal()) {
        deliver(receipt, pending, session);
        if (receipt.status == ChatReceipt::Status::completed) co_await refresh(false);
        break;
      }
      const ChatProgress progress = co_await chat.progress(pending);
      if (!owner()) co_return;
      if (progress.revision > lastRevision) {
        const bool userCancelled = cancelledChatOperationID == pending.operationId;
        std::optional<std::string> intent;
        switch (progress.status) {
          case ChatReceipt::Status::failed:
          case ChatReceipt::Status::cancelled:
            intent = "";
            break;
          case ChatReceipt::Status::completed:
            if (userCancelled) intent = "";
            break;
          case ChatReceipt::Status::queued:
          case ChatReceipt::Status::running:
          case ChatReceipt::Status::waitingDevice:
            intent = userCancelled || !progress.presenceIntent
                         ? std::string()
                         : std::string(presence::rawValue(*progress.presenceIntent));
            break;
        }
        if (intent && *intent != *chatPresenceIntent) {
          chatPresenceIntent.set(*intent);
          sendChatEvent(presenceEvent(pending.operationId, *intent));
        }
        lastRevision = progress.revision;
      }
      co_await sleep(std::chrono::nanoseconds(chatPollNanoseconds));
    }
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    if (!owner()) co_return;
    isBusy.set(false);
    activeOperation.reset();
    chatPresenceIntent.set("");
    sendChatEvent(errorEvent(pending.operationId));
    const std::optional<BackendFailure> backend = caughtAs<BackendFailure>(failure);
    if (backend) chatFailureCode.set(backend->outcomeUnknown() ? std::string("outcome_unknown") : backend->code());
    if (!backend || backend->chatRecovery() != ChatRecovery::nextPending) {
      showError(failure, "chat_resume.receipt");
      // Any other error's code is the text just shown for it.
      if (!backend) chatFailureCode.set(error_.get());
      co_return;
    }
  }

  // The next unfinished turn of the journal, unless the chat has a new owner.
  if (!free()) co_return;
  std::optional<PendingChat> next;
  std::exception_ptr lookupFailure;
  try {
    next = co_await chat.nextPendingOperation(checked);
  } catch (...) {
    lookupFailure = std::current_exception();
  }
  if (lookupFailure) {
    if (current() && backendSession == session) showError(lookupFailure, "chat_resume.pending");
    co_return;
  }
  if (!free() || !next) co_return;
  resume(std::move(*next), std::move(session), std::move(checked));
}

void NativeStore::deliver(const ChatReceipt& receipt, const PendingChat& operation, const Session& session) {
  const bool owned = activeOperation && *activeOperation == operation && receipt.terminal();
  publish(receipt, operation);
  // Once the outcome is out, the journal has no more use for the turn. A
  // stop before it is forgotten leaves it completed in the journal: no
  // lookup resumes it, so nothing is told twice, and the next start
  // forgets it.
  if (owned && session) spawn(executor(), forgetDelivered(BackendChat(session->client()), operation));
}

void NativeStore::forgetLeftoverChats(const Session& session) {
  if (session) spawn(executor(), forgetLeftovers(life_.token(), session));
}

Task<void> NativeStore::forgetLeftovers(LivenessToken alive, Session session) {
  const BackendChat chat(session->client());
  std::vector<PendingChat> completed;
  try {
    auto listing = chat.completedOperations();
    completed = co_await listing;
  } catch (...) {
    co_return;  // kept until a later start manages
  }
  for (PendingChat& pending : completed) {
    if (!alive) co_return;
    // A turn of this run whose receipt is recorded but not yet published
    // is forgotten by its own delivery.
    if (activeOperation == pending) continue;
    try {
      auto forget = chat.forgetCompleted(std::move(pending));
      co_await forget;
    } catch (const BackendFailure& failure) {
      // Forgotten meanwhile by its own delivery; any other failure of the
      // keychain would meet the rest as well.
      if (failure.code() != "operation_not_terminal") co_return;
    } catch (...) {
      co_return;
    }
  }
}

void NativeStore::publish(const ChatReceipt& receipt, const PendingChat& operation) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!activeOperation || *activeOperation != operation || !receipt.terminal()) return;
  const std::string id = operation.operationId;
  lastChatTerminalStatus = std::string(ChatReceipt::rawValue(receipt.status));
  lastChatErrorCode = receipt.error ? std::optional<std::string>(receipt.error->code) : std::nullopt;
  if (receipt.status == ChatReceipt::Status::failed) {
    chatFailureCode.set(receipt.error && !receipt.error->code.empty() ? receipt.error->code
                                                                      : std::string("chat_failed"));
  } else {
    chatFailureCode.set(std::nullopt);
  }
  const bool userCancelled = cancelledChatOperationID == id;
  const std::string previousIntent = *chatPresenceIntent;
  isBusy.set(false);
  activeOperation.reset();
  chatPresenceIntent.set("");

  const bool completed = receipt.status == ChatReceipt::Status::completed;
  if (!completed || userCancelled) {
    sendChatEvent(presenceEvent(id, ""));
  }
  if (!completed) {
    const bool cancelled = receipt.status == ChatReceipt::Status::cancelled;
    sendChatEvent(
        JSONValue::object({{"type", cancelled ? chatEvent::cancelled : chatEvent::error}, {"id", JSONValue(id)}}));
  } else {
    lastReply.set(receipt.result ? receipt.result->text : std::string());
    workspacePlaybackRevision.set(*workspacePlaybackRevision + 1);
    if (userCancelled) {
      // The user stopped this turn: its reply is kept but not played.
      localPlaybackOperationID.reset();
      workspacePlaybackRevision.set(*workspacePlaybackRevision + 1);
    } else {
      localPlaybackOperationID = id;
      JSONValue::Object done{{"type", JSONValue(chatEvent::done)},
                             {"id", JSONValue(id)},
                             {"text", JSONValue(*lastReply)},
                             {"intent", intentValue(previousIntent)}};
      if (receipt.result && receipt.result->asideIntent) {
        done.emplace("asideIntent", JSONValue(std::string(presence::rawValue(*receipt.result->asideIntent))));
      }
      sendChatEvent(JSONValue(std::move(done)));
      // Nobody reports the end of a playback nobody started.
      if (!onChatEvent) finishChatPlayback(id);
    }
  }
  if (receipt.error && !receipt.error->code.empty()) {
    pendingErrorContext = std::make_pair(receipt.error->code, std::string("chat_receipt"));
    setError(receipt.error->code);
  }
}

}  // namespace kw
