#include "app/stage/NativeAmbientPlayback.h"

#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/async/Cancellation.h"

namespace kw {

NativeAmbientPlayback::NativeAmbientPlayback(kw::Executor& executor, NativeSpeech& speech, NativeBubbleModel& bubble,
                                             Store store, Stage stage)
    : executor_(executor), speech_(speech), bubble_(bubble), store_(std::move(store)), stage_(std::move(stage)) {}

NativeAmbientPlayback::~NativeAmbientPlayback() {
  // A caller still waiting hears that the playback was interrupted.
  finish("cancelled");
}

Task<std::string> NativeAmbientPlayback::playDelivery(BackendDelivery delivery, std::function<bool()> started) {
  if (!delivery.text) co_return "rejected";
  if (delivery.mode == "agent_waiting" && store_.agentWaitPresentation(delivery).kind != AgentWait::Kind::present) {
    co_return "deferred";
  }
  std::string text = *delivery.text;
  auto presence = delivery.presenceIntent;
  auto aside = delivery.asideIntent;
  auto mood = delivery.mood;
  auto playing = playText(std::move(text), std::move(presence), std::move(aside), std::move(mood), std::move(delivery),
                          std::move(started));
  co_return co_await playing;
}

Task<std::string> NativeAmbientPlayback::playText(std::string text, std::optional<std::string> presenceIntent,
                                                  std::optional<std::string> asideIntent,
                                                  std::optional<std::string> mood,
                                                  std::optional<BackendDelivery> delivery,
                                                  std::function<bool()> started) {
  const bool cancelled = co_await kw::isCancelled();
  // Checked in this order; the first that holds refuses the line and
  // changes nothing.
  if (cancelled || stage_.stopping() || store_.quiet() || !stage_.petVisible() || store_.userAway() ||
      store_.brannockOnStage() || stage_.rendererFailed() || speech_.speaking() || token_ || bubble_.bondStage()) {
    co_return "rejected";
  }

  std::optional<BackendCapabilityOffer> offer;
  if (delivery) offer = delivery->capabilityOffer;
  const bool offerAlreadyOn = offer && store_.capabilityIsEnabled(offer->capabilityId);
  const Session session = store_.session();
  bubble_.clearCapabilityOffer();

  if (offerAlreadyOn) {
    // Nothing to ask the user: the offer is accepted without a word.
    auto answering = answerAutomatically(*offer, std::move(started), session);
    co_return co_await answering;
  }

  const std::optional<std::string> speechMood = presenceIntent ? presenceIntent : mood;
  if (!speech_.speak(text, speechMood, asideIntent, false, started)) co_return "rejected";

  if (offer) {
    bubble_.setCapabilityOffer(*offer);
    bubble_.openCapability = capabilityOpener(session);
    bubble_.answerOffer = offerAnswer(session);
  }
  bubble_.spokenText = text;
  stage_.endThinking();
  stage_.clearCoax();
  if (delivery && delivery->mode == "mention_feed") stage_.playPetBeat("star");
  if (delivery && delivery->mode == "first_insight") stage_.playPetBeat("star_trail");
  bubble_.setBondStage(delivery ? delivery->bondStage : std::nullopt);
  std::optional<std::string> host;
  if (delivery) {
    const AgentWait wait = store_.agentWaitPresentation(*delivery);
    if (wait.kind == AgentWait::Kind::present) host = wait.hostApplication;
  }
  bubble_.setAgentHostApp(host);
  bubble_.onOpenAgent = [this, alive = liveness_.token(), delivery] {
    if (!alive || !delivery) return;
    const AgentWait wait = store_.agentWaitPresentation(*delivery);
    if (wait.kind == AgentWait::Kind::present && wait.hostApplication && stage_.openAgentHost) {
      stage_.openAgentHost(*wait.hostApplication);
    }
  };
  // Its buttons must be clickable; a plain bubble lets clicks through to
  // what lies below.
  const bool takesMouse = bubble_.bondStage() || bubble_.agentHostApp() || bubble_.capabilityOffer();
  stage_.setBubbleIgnoresMouse(!takesMouse);
  if (delivery && !delivery->bondStage && !delivery->capabilityOffer && stage_.beginReplySuggestions) {
    stage_.beginReplySuggestions(delivery->candidateId, *delivery);
  }

  const std::uint64_t token = ++lastToken_;
  token_ = token;
  result_ = "cancelled";
  stage_.applySpeechMood(speechMood);

  auto box = std::make_shared<kw::NativeAsyncResult<std::string>>();
  continuation_ = box;
  // A cancelled wait answers at once; the speech stops on the main executor,
  // and only if this playback is still the one in progress.
  auto onCancel = [this, &executor = executor_, alive = liveness_.token(),
                   token]() -> kw::NativeAsyncResult<std::string>::Outcome {
    executor.post([this, alive, token] {
      if (!alive || token_ != token) return;
      speech_.stop();
      finish("cancelled");
    });
    return std::string("cancelled");
  };
  auto waiting = box->wait(std::move(onCancel));
  co_return co_await waiting;
}

Task<std::string> NativeAmbientPlayback::answerAutomatically(BackendCapabilityOffer offer,
                                                             std::function<bool()> started, Session session) {
  auto answer = offerAnswer(std::move(session));
  try {
    auto answering = answer(std::move(offer), true);
    co_await answering;
  } catch (const kw::CancellationError&) {
    throw;
  } catch (...) {
    // The owner may be gone by now; the answer is the same either way.
    store_.showError(std::current_exception(), errorStage);
    co_return "rejected";
  }
  co_return started() ? "played" : "cancelled";
}

bool NativeAmbientPlayback::sessionCurrent(const Session& session) const {
  return session.identity && store_.session().identity == session.identity;
}

namespace {

Task<void> refuseStaleBinding() {
  throw kw::BackendFailure("binding_mismatch");
  co_return;
}

// The frame keeps the session, and with it the call's object, until the
// answer is in.
Task<void> answerThrough(NativeAmbientPlayback::Session session, BackendCapabilityOffer offer, bool accepted) {
  auto answering = session.answerOffer(std::move(offer), accepted);
  co_await answering;
}

}  // namespace

// Both check, when called, that the playback's owner is still there and the
// store is still bound to the session of the playback: an offer must not be
// answered for a profile bound since.
std::function<Task<void>(BackendCapabilityOffer, bool)> NativeAmbientPlayback::offerAnswer(Session session) {
  return [this, alive = liveness_.token(), session](BackendCapabilityOffer offer, bool accepted) {
    if (!alive || !sessionCurrent(session) || !session.answerOffer) return refuseStaleBinding();
    return answerThrough(session, std::move(offer), accepted);
  };
}

std::function<Task<void>(std::string)> NativeAmbientPlayback::capabilityOpener(Session session) {
  return [this, alive = liveness_.token(), session](std::string capabilityID) {
    if (!alive || !sessionCurrent(session)) return refuseStaleBinding();
    return store_.enableOptionalCapability(std::move(capabilityID));
  };
}

void NativeAmbientPlayback::finish(const std::string& outcome) {
  if (!token_) return;
  token_.reset();
  // Cleared before the waiter resumes: a playback it starts at once finds
  // none in progress.
  auto box = std::move(continuation_);
  continuation_.reset();
  if (box) box->finish(outcome);
}

void NativeAmbientPlayback::speechCompleted() {
  result_ = speech_.lastPlaybackPlayed() ? "played" : "rejected";
  if (bubble_.bondStage()) finish(result_);
}

void NativeAmbientPlayback::finishPlayback(const std::optional<std::string>& operationID) {
  if (!operationID) return;
  if (playbackID == operationID) playbackID.reset();
  if (store_.finishChatPlayback) store_.finishChatPlayback(*operationID);
}

}  // namespace kw
