#include <exception>
#include <optional>
#include <string>

#include "backend/chat/ChatEventTypes.h"
#include "backend/chat/ChatReceipt.h"
#include "backend/chat/engine/BackendChat.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/async/CancellationError.h"

// The stop button of a running chat turn: the local side ends at once,
// then speech stops and the backend is asked to cancel the job. Problems
// are shown, never thrown: the user asked for less to happen, and a
// failure of one step must not keep the others from running.

namespace kw {

Task<void> NativeStore::cancelChat() {
  KW_CHECK_SEQUENCE(sequence_);
  if (localPlaybackOperationID) {
    const std::string playing = *localPlaybackOperationID;
    finishChatPlayback(playing);
  }
  cancelledChatOperationID = activeOperation ? std::optional<std::string>(activeOperation->operationId) : std::nullopt;
  chatPresenceIntent.set("");
  if (onChatEvent) onChatEvent(JSONValue::object({{"type", chatEvent::cancelled}}));

  std::exception_ptr failure;
  try {
    auto stop = invoke(command::voiceStop, {});
    co_await stop;
  } catch (const CancellationError&) {
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showError(failure, "cancel_chat");

  // Read again: the turn may have ended or changed while speech stopped.
  const Session session = backendSession;
  const std::optional<PendingChat> pending = activeOperation;
  if (!session || !pending) co_return;
  std::optional<ChatReceipt> receipt;
  failure = nullptr;
  try {
    auto cancel = BackendChat(session->client()).cancel(*pending);
    receipt = co_await cancel;
  } catch (const CancellationError&) {
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The turn's own flow may have delivered its outcome while the backend
    // was asked, and its journal entry went with it: the cancel's receipt
    // finds nothing left to close, and the stop came too late to matter.
    if (activeOperation != pending && failureCode(failure) == "receipt_not_persisted") co_return;
    showError(failure, "cancel_chat");
    co_return;
  }
  deliver(*receipt, *pending, session);
}

}  // namespace kw
