#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "backend/chat/ChatEventTypes.h"
#include "backend/chat/ChatReceipt.h"
#include "backend/chat/engine/BackendChat.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "services/NativeFailureCode.h"
#include "store/NativeStore.h"
#include "support/async/CancellationError.h"
#include "support/base/CaughtError.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Whitespace.h"

// The store's entry for one chat turn and the state around a reply being
// played. A turn is submitted once; whatever arrives after the data source
// moved on (another generation, session or turn) is dropped, since the
// newer owner of the chat state has already set it.

namespace kw {

namespace {

bool presentationRole(const std::string& role) { return role == "workspace" || role == "pet"; }

std::optional<std::string> stringAt(const JSONValue* value) {
  if (value && value->isString()) return *value->string();
  return std::nullopt;
}

}  // namespace

Task<bool> NativeStore::sendChat(std::string text, std::string role, bool voice,
                                 std::optional<ChatSubmit::Suggestion> suggestion) {
  KW_CHECK_SEQUENCE(sequence_);
  const std::string trimmed(text::trimWhitespacesAndNewlines(text));
  if (trimmed.empty() || *isBusy || *isClearingMemory) co_return false;
  auto emit = [this](JSONValue event) {
    if (onChatEvent) onChatEvent(event);
  };
  if (!backendSession || !*isConnected) {
    chatFailureCode.set("backend_not_connected");
    emit(JSONValue::object({{"type", chatEvent::error}}));
    co_return false;
  }
  // The failure code of a turn: a backend failure's code, else the text
  // that was just shown for it.
  auto failWith = [this](const std::exception_ptr& error) {
    showError(error, "send_chat");
    const std::optional<BackendFailure> failure = caughtAs<BackendFailure>(error);
    chatFailureCode.set(failure ? std::optional<std::string>(failure->code()) : error_.get());
  };

  chatFailureCode.set(std::nullopt);
  const Session session = backendSession;
  std::optional<PendingChat> made;
  try {
    std::optional<ChatSubmit::InputSource> source;
    if (voice) source = ChatSubmit::InputSource::voice;
    made = PendingChat::make(session->client()->binding(), makeUUID(), trimmed, source, suggestion);
    if (ambientDelivery) ambientDelivery->interruptForUserChat();
  } catch (...) {
    failWith(std::current_exception());
    emit(JSONValue::object({{"type", chatEvent::error}}));
    co_return false;
  }
  const PendingChat pending = std::move(*made);

  const std::int64_t generation = *dataGeneration_;
  cancelledChatOperationID.reset();
  chatPresenceIntent.set("");
  lastChatTerminalStatus.reset();
  lastChatErrorCode.reset();
  emit(JSONValue::object({{"type", chatEvent::started}, {"id", JSONValue(pending.operationId)}}));
  activeOperation = pending;
  isBusy.set(true);
  setError(std::nullopt);
  lastReply.set("");
  sentChatText = trimmed;
  sentChatRevision.set(*sentChatRevision + 1);
  noteBrannockInteraction();
  const char* input = suggestion ? "suggestion" : voice ? "voice" : "text";
  const char* surface = role == "pet" ? "pet" : role == "panel" ? "panel" : "workbench";
  analytics().capture("chat_message_sent", {{"input", JSONValue(input)}, {"surface", JSONValue(surface)}});

  auto token = life_.token();
  auto current = [&] {
    return token && *dataGeneration_ == generation && backendSession == session && *isConnected &&
           activeOperation == pending;
  };
  std::optional<ChatReceipt> receipt;
  std::exception_ptr failure;
  try {
    receipt = co_await BackendChat(session->client()).submit(pending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!current()) co_return false;

  if (receipt) {
    workspacePlaybackRevision.set(*workspacePlaybackRevision + 1);
    if (receipt->terminal()) {
      deliver(*receipt, pending, session);
    } else {
      resume(pending, session, {});
    }
    co_return true;
  }
  failWith(failure);
  const std::optional<BackendFailure> backend = caughtAs<BackendFailure>(failure);
  if (backend && backend->chatRecovery() == ChatRecovery::query) {
    // The job may exist on the backend: follow it rather than drop it.
    chatFailureCode.set("outcome_unknown");
    workspacePlaybackRevision.set(*workspacePlaybackRevision + 1);
    resume(pending, session, {});
    co_return true;
  }
  isBusy.set(false);
  activeOperation.reset();
  emit(JSONValue::object({{"type", chatEvent::error}, {"id", JSONValue(pending.operationId)}}));
  co_return false;
}

Task<JSONValue> NativeStore::chatRequest(std::string name, Params params, std::string role) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!presentationRole(role)) throw NativeError("invalid_presentation_role", "");
  co_return co_await invokeBusiness(std::move(name), std::move(params));
}

std::optional<NativeStore::ReplySuggestionsRead> NativeStore::replySuggestionsReader(std::string operationID) {
  KW_CHECK_SEQUENCE(sequence_);
  Session session = backendSession;
  if (!session) return std::nullopt;
  return [this, session, operationID = std::move(operationID)]() -> Task<ReplySuggestionsView> {
    KW_CHECK_SEQUENCE(sequence_);
    if (backendSession != session) throw CancellationError();
    co_return co_await BackendChat(session->client()).replySuggestions(operationID);
  };
}

std::function<bool()> NativeStore::sessionCurrent() const {
  KW_CHECK_SEQUENCE(sequence_);
  return [this, session = backendSession] { return backendSession == session; };
}

void NativeStore::finishChatPlayback(const std::string& operationID) {
  KW_CHECK_SEQUENCE(sequence_);
  if (localPlaybackOperationID != operationID) return;
  localPlaybackOperationID.reset();
  workspacePlaybackRevision.set(*workspacePlaybackRevision + 1);
}

void NativeStore::setChatSurface(const std::string& surface, bool visible) {
  KW_CHECK_SEQUENCE(sequence_);
  surfaceVisibility[surface] = visible;
  if (surface == "workspace") {
    if (*workspaceVisible == visible) return;
    workspaceVisible.set(visible);
    if (visible) {
      activityDataRevision.set(*activityDataRevision + 1);
      workspacePlaybackRevision.set(*workspacePlaybackRevision + 1);
    }
  } else if (surface == "settings") {
    if (*settingsVisible == visible) return;
    settingsVisible.set(visible);
    // A voice preview belongs to the settings window: it stops with it.
    if (!visible && onVoicePreview) {
      try {
        (void)onVoicePreview(command::voicePreviewStop, "");
      } catch (...) {
        diagnostics->write("warn", "voice.preview.stop_failed",
                           {{"code", JSONValue(NativeFailureCode::classifyCurrent().code)}});
      }
    }
  }
}

JSONValue NativeStore::localVoiceAuthorization(const std::string& role) const {
  KW_CHECK_SEQUENCE(sequence_);
  auto shown = surfaceVisibility.find(role);
  if (!presentationRole(role) || !*isConnected || *isBusy || shown == surfaceVisibility.end() || !shown->second) {
    throw NativeError("chat-surface-unavailable", "");
  }
  const JSONValue account = official ? official->accountSnapshot() : JSONValue();
  const JSONValue& current = *settings;
  std::optional<std::string> provider;
  const JSONValue* routing = current.find(settingsKey::modelRouting);
  const JSONValue* chat = routing ? routing->find("chat") : nullptr;
  const JSONValue* enabled = chat ? chat->find("enabled") : nullptr;
  if (enabled && enabled->isBool() && *enabled->boolean()) {
    provider = stringAt(chat->find("provider"));
  } else {
    provider = stringAt(current.find(settingsKey::aiProvider));
  }
  const JSONValue authorized = JSONValue::object({{"authorized", true}});
  // Only a turn on the hosted backend, for the account signed in here, can
  // be held back by that account's standing; everything else may record.
  if (!backendSession) return authorized;
  const BackendBinding binding = backendSession->client()->binding();
  if (!connectionInputs.officialEndpoint || *connectionInputs.officialEndpoint != binding.endpoint) return authorized;
  if (provider != "kelwick-cloud") return authorized;
  if (stringAt(account.find("session")) != "signedIn") return authorized;
  const std::optional<std::string> user = stringAt(account.find("userId"));
  if (!user || user->empty()) return authorized;
  const JSONValue* stale = account.find("stale");
  if (stale && stale->isBool() && *stale->boolean()) return authorized;
  if (stringAt(account.find("backendAccountId")) != binding.accountID) return authorized;
  const std::string availability = stringAt(account.find("availability")).value_or("");
  const char* issue = availability == "daily_limited" ? "rate_limit"
                      : availability == "suspended"   ? "authentication"
                      : availability == "unreachable" ? "network"
                                                      : nullptr;
  if (!issue) return authorized;
  return JSONValue::object({{"authorized", false}, {"issue", JSONValue(issue)}});
}

}  // namespace kw
