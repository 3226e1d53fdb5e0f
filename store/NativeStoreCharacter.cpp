#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "store/WorkspaceCanonicalization.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/localization/Localization.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

// What the store does for the character on the desktop and for the chat
// page's navigation: touch requests and their ambient follow-up, the
// character's records, noticing the user, agent waits, workspace folders,
// and the chat reference quoted in the next message.

namespace kw {

namespace {

std::int64_t millisecondsSince1970(Clock::WallTime time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

Task<std::string> NativeStore::requestTouch(std::optional<JSONValue> destination) {
  KW_CHECK_SEQUENCE(sequence_);
  const std::string entry = destination ? "moved" : "summon";
  const Session session = backendSession;
  if (!session || !*isConnected) {
    recordTouch(entry, "network_error");
    throw BackendFailure("backend_not_connected");
  }
  const std::int64_t generation = *dataGeneration_;
  const std::string operationID = makeUUID();
  // A touch started for one binding or data source never publishes into
  // another.
  const auto current = [&] { return backendSession == session && *dataGeneration_ == generation && *isConnected; };

  std::string answer;
  std::exception_ptr failure;
  try {
    if (destination) {
      answer = co_await session->touchMoved(operationID, std::move(*destination));
    } else {
      answer = co_await session->touchSummon(operationID);
    }
  } catch (const CancellationError&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (backendSession == session && *dataGeneration_ == generation) recordTouch(entry, "network_error");
    std::rethrow_exception(failure);
  }
  if (!current()) throw CancellationError();
  recordTouch(entry, answer);
  if (answer != "enqueued") co_return answer;

  resetWorkPolling();
  NativeAmbientDelivery* player = nullptr;
  try {
    player = &requireAmbientDelivery(session);
  } catch (...) {
    // The reaction was queued; it plays with the next regular poll.
    co_return answer;
  }
  // Keeps the player alive across the poll even if the store drops it.
  const std::shared_ptr<NativeAmbientDelivery> held = ambientDelivery;
  const bool canPlay = ambientMayPlay(*player);
  try {
    co_await player->poll(canPlay);
  } catch (const CancellationError&) {
    throw;
  } catch (...) {
    NativeObservability::failure(NativeObservability::sinkFor(diagnostics), "warn", "ambient.poll_failed",
                                 std::current_exception(), "touch", observability());
  }
  if (!current()) throw CancellationError();
  publishAmbientAttention(*player);
  co_return answer;
}

bool NativeStore::quietNow() const {
  if (!quietSignals.empty()) return true;
  const auto until = localPreferences.find(settingsKey::quietUntil);
  if (until == localPreferences.end()) return false;
  const std::optional<double> seconds = until->second.number();
  const double now = std::chrono::duration<double>(executor().clock().wallNow().time_since_epoch()).count();
  return seconds && std::isfinite(*seconds) && *seconds > now;
}

bool NativeStore::ambientMayPlay(const NativeAmbientDelivery& player) const {
  const auto pet = surfaceVisibility.find("pet");
  if (pet == surfaceVisibility.end() || !pet->second) return false;
  if (quietNow() || *isBusy || *recording) return false;
  // A chat reply being spoken keeps the character's voice; the player's
  // own playback does not hold itself back.
  if (!speechText->empty() && !player.playing()) return false;
  if (captureSuspended || userAway() || brannockOnStage()) return false;
  return onboardingState->has_value() && (*onboardingState)->completedAt.has_value();
}

void NativeStore::recordTouch(const std::string& entry, const std::string& outcome) {
  KW_CHECK_SEQUENCE(sequence_);
  diagnostics->write("info", "client.touch", {{"entry", JSONValue(entry)}, {"outcome", JSONValue(outcome)}});
  if (entry != "summon" && entry != "moved") return;
  refreshPetBodyContext();
  writePetBodyEvent(NativePetBodyEvent("pet.touch", "info", entry, petBodyLog.mode, petBodyLog.stage, outcome,
                                       std::string("touch_request")));
}

void NativeStore::recordPetDoze(const std::string& state, const std::optional<std::string>& reason,
                                std::optional<double> seconds) {
  KW_CHECK_SEQUENCE(sequence_);
  refreshPetBodyContext();
  std::optional<double> durationMs;
  if (seconds) durationMs = *seconds * 1000;
  writePetBodyEvent(NativePetBodyEvent("pet.doze", "info", std::nullopt, petBodyLog.mode, petBodyLog.stage, state,
                                       reason, std::nullopt, std::nullopt, durationMs));
}

void NativeStore::recordPetInput(const std::string& name, const std::string& value, const std::string& source) {
  KW_CHECK_SEQUENCE(sequence_);
  refreshPetBodyContext();
  if (std::optional<NativePetBodyEvent> event = petBodyLog.input(name, value, source)) writePetBodyEvent(*event);
}

void NativeStore::recordPetBodyEvent(NativePetBodyEvent event) {
  KW_CHECK_SEQUENCE(sequence_);
  refreshPetBodyContext();
  if (!event.mode) event.mode = petBodyLog.mode;
  if (!event.stage) event.stage = petBodyLog.stage;
  writePetBodyEvent(event);
}

void NativeStore::recordRendererBodyEvent(const NativePetBodyEvent& event) {
  KW_CHECK_SEQUENCE(sequence_);
  writePetBodyEvent(event);
}

NativeStore::CapabilityOfferAnswer NativeStore::capabilityOfferAnswer() const {
  KW_CHECK_SEQUENCE(sequence_);
  if (!backendSession) return {};
  return [bound = backendSession](BackendCapabilityOffer offer, bool accepted) {
    return bound->answerCapabilityOffer(std::move(offer), accepted);
  };
}

void NativeStore::setSpeechText(const std::string& text) {
  KW_CHECK_SEQUENCE(sequence_);
  speechText.set(text);
}

void NativeStore::beginSpokenReply(const std::string& text) {
  KW_CHECK_SEQUENCE(sequence_);
  spokenReply.begin(text);
}

void NativeStore::setSpokenReplyPart(bool aside, const std::string& text) {
  KW_CHECK_SEQUENCE(sequence_);
  (aside ? spokenReply.aside : spokenReply.main).set(text);
}

void NativeStore::endSpokenReply() {
  KW_CHECK_SEQUENCE(sequence_);
  spokenReply.end();
}

void NativeStore::writePetBodyEvent(const NativePetBodyEvent& event) {
  if (event.mode) petBodyLog.mode = *event.mode;
  if (event.stage) petBodyLog.stage = *event.stage;
  petDiagnostics->write(event.level, event.event, event.fields());
}

void NativeStore::refreshPetBodyContext() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!petBodyContext) return;
  if (std::optional<std::pair<std::string, std::string>> context = petBodyContext()) {
    petBodyLog.mode = std::move(context->first);
    petBodyLog.stage = std::move(context->second);
  }
}

void NativeStore::noteBrannockInteraction() {
  KW_CHECK_SEQUENCE(sequence_);
  resetWorkPolling();
  explicitAt = static_cast<double>(millisecondsSince1970(executor().clock().wallNow()));
  if (brannockOnStage()) return;
  localPresenceWake = true;
  if (onBrannockPresenceChanged) onBrannockPresenceChanged();
}

NativeAgentHooks::WaitPresentation NativeStore::agentWaitPresentation(const BackendDelivery& delivery) const {
  KW_CHECK_SEQUENCE(sequence_);
  if (delivery.mode != "agent_waiting") return NativeAgentHooks::Present{};
  const std::int64_t now = millisecondsSince1970(executor().clock().wallNow());
  if (!delivery.agentWait || delivery.agentWait->expiresAt <= now || !agentHooks) return NativeAgentHooks::StaleWait{};
  std::optional<std::string> frontmost;
  if (environment_.platform.frontmostApplicationID) frontmost = environment_.platform.frontmostApplicationID();
  return agentHooks->waitPresentation(delivery.agentWait->waitIds, frontmost);
}

JSONValue NativeStore::canonicalizeWorkspace(std::string_view rootPath, std::string_view intent) {
  KW_CHECK_SEQUENCE(sequence_);
  return kw::canonicalizeWorkspace(rootPath, intent, *settings, directoryAccess,
                                   NativeObservability::sinkFor(diagnostics), observability());
}

bool NativeStore::brannockVisible() const {
  KW_CHECK_SEQUENCE(sequence_);
  return *workspaceVisible && navigation.brannockPresented().get();
}

void NativeStore::attachChatReference(std::string title, std::string summary, std::vector<std::string> sourceIDs) {
  KW_CHECK_SEQUENCE(sequence_);
  if (navigation.detailBusy().get()) return;
  navigation.setChatReference(
      NativeChatReference::make(std::move(title), std::move(summary), std::move(sourceIDs), *dataGeneration_));
  navigation.setDetailPath({});
  navigation.showBrannock();
  navigation.requestChatFocus();
}

std::string NativeStore::composerChatText(std::string_view text) const {
  KW_CHECK_SEQUENCE(sequence_);
  return nativeComposerChatText(text, navigation.chatReference().get(), *dataGeneration_);
}

}  // namespace kw
