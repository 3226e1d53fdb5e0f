// Taps, coaxing, reactions, winks and the touch requests a summon or a move
// sends to the backend.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/stage/NativePetStage.h"
#include "app/stage/NativeStageJSON.h"
#include "backend/session/CommandNames.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

namespace {

using NativeStageJSON::text;

template <std::size_t N>
bool isOneOf(const std::optional<std::string>& value, const std::array<std::string_view, N>& members) {
  return value && std::ranges::find(members, *value) != members.end();
}

// Moods in which a tap coaxes instead of asking for a reaction, and those
// that answer a tap with none.
constexpr std::array<std::string_view, 3> coaxingMoods = {"sulking", "hurt", "angry"};
constexpr std::array<std::string_view, 2> suppressingMoods = {"sulking", "angry"};
constexpr std::array<std::string_view, 6> reactions = {"tap",       "greet_back", "proud",
                                                       "look_away", "soften",     "slow_blink"};

}  // namespace

NativePetStage::NativePetStage(Dependencies d)
    : executor_(d.executor),
      store_(d.store),
      surface_(d.surface),
      renderer_(d.renderer),
      speech_(d.speech),
      input_(d.input),
      rules_(std::move(d.rules)),
      dozeOverride_(d.dozeOverride),
      hour_(std::move(d.hour)) {}

NativePetStage::~NativePetStage() {
  for (kw::TaskHandle<void>* task :
       {&coaxTask_, &reactionTask_, &touchDragTask_, &behaviorTimer_, &surroundingsTimer_, &foregroundNoticeTimer_}) {
    if (*task) task->cancel();
  }
}

double NativePetStage::now() const { return kw::secondsFromDuration(executor_.now().time_since_epoch()); }

std::optional<std::string> NativePetStage::relationshipStyle() const {
  return text(store_.snapshot(), {"character", "state", "relationshipStyle"});
}

bool NativePetStage::motionSwitchedOff() const {
  const kw::JSONValue* motion = store_.settings().find(settingsKey::motionSystemEnabled);
  return motion && motion->boolean() == false;
}

bool NativePetStage::attentionOpen() const { return text(store_.snapshot(), {"proactiveAttention", "id"}).has_value(); }

std::optional<std::string> NativePetStage::touchMood() const {
  const kw::JSONValue& snapshot = store_.snapshot();
  if (auto mood = text(snapshot, {"character", "baseline", "mood"})) return mood;
  if (auto mood = text(snapshot, {"character", "mood"})) return mood;
  return text(snapshot, {"character", "state", "currentMood"});
}

bool NativePetStage::bodyBehaviorsEnabled() const { return !store_.userAway() && !motionSwitchedOff(); }

std::optional<std::string> NativePetStage::touchReaction() const {
  if (!rules_) return std::nullopt;
  return kw::NativeWindowPolicy::touchReaction(touchMood(), relationshipStyle(), *rules_);
}

void NativePetStage::touchLog(const std::string& status, const std::string& reason) {
  store_.logBodyEvent(kw::NativePetBodyEvent("pet.touch", "info", "tap", std::nullopt, std::nullopt, status, reason));
}

void NativePetStage::touchBegan() { dozeTouchPending = dozeUntil.has_value(); }

void NativePetStage::tap() {
  if (stopping) return;
  store_.capture("pet_interaction", {{"kind", "touch"}});
  store_.noteBrannockInteraction();
  if (dozeUntil) dozeTouchPending = true;
  // Without a renderer there is no character to answer the tap.
  if (!renderer_) return;
  kw::NativePetExpressionInput input;
  input.tapped = true;
  input.dozing = dozeTouchPending;
  renderer_->receiveExpression(input);
  dozeTouchPending = false;
  if (dozeUntil) {
    if (!dozeEndLogged) recordDozeEnd("touch", now());
    dozeUntil.reset();
  }

  if (surface_.suggestionsVisible()) {
    touchLog("dismissed", "suggestions");
    surface_.dismissSuggestions();
    return;
  }
  if (awaitingAttention) {
    if (std::optional<std::string> id = text(store_.snapshot(), {"proactiveAttention", "id"})) {
      touchLog("approved", "attention");
      kw::spawn(executor_, [](NativePetStageStore& store, std::string attention) -> kw::Task<void> {
        try {
          kw::JSONValue::Object params;
          params["id"] = attention;
          co_await store.invoke(kw::command::proactiveApprove, std::move(params));
        } catch (...) {
          store.logFailure("warn", "proactive.approve_failed", std::current_exception(), "tap");
        }
      }(store_, *id));
      return;
    }
  }
  if (speaking()) {
    touchLog("ignored_speaking", "speech");
    return;
  }
  const std::optional<std::string> mood = touchMood();
  if (isOneOf(mood, coaxingMoods) && bodyBehaviorsEnabled()) {
    coaxTap();
    return;
  }
  const std::optional<std::string> reaction = touchReaction();
  if (reaction && *reaction != "tap" && !isOneOf(mood, suppressingMoods)) playReaction(*reaction, true);
  touchLog(reaction.value_or("reaction"), "mood_rule");
  store_.recordTouch("tap", "reaction");
}

void NativePetStage::doubleTap() {
  if (stopping) return;
  store_.noteBrannockInteraction();
  if (renderer_) {
    kw::NativePetExpressionInput input;
    input.doubleClicked = true;
    renderer_->receiveExpression(input);
  }
  dozeTouchPending = false;
  if (speaking()) return;
  store_.capture("pet_interaction", {{"kind", "double_click"}});
  requestTouch(std::nullopt);
}

void NativePetStage::dragBegan() {
  store_.noteBrannockInteraction();
  const bool enabled = bodyBehaviorsEnabled();
  if (renderer_) {
    renderer_->setDragging(enabled);
    store_.recordPetInput("drag", enabled ? "on" : "off", "presence");
    renderer_->setPlacement(std::nullopt);
    store_.recordPetInput("placement", "none", "presence");
  }
  if (touchDragTask_) touchDragTask_.cancel();
  touchDragTask_ = {};
  const std::int64_t generation = store_.dataGeneration();
  if (!touchDragOrigin || touchDragOrigin->generation != generation) {
    const TouchLocation location = touchLocation();
    touchDragOrigin = DragOrigin{location.center, location.screenID, generation};
  }
}

void NativePetStage::dragEnded() {
  store_.capture("pet_interaction", {{"kind", "drag"}});
  if (renderer_) {
    renderer_->setDragging(false);
    store_.recordPetInput("drag", "off", "presence");
  }
  persistPetFrame();
  updatePetPlacement(true);
  scheduleTouchMoved();
}

void NativePetStage::coaxTap() {
  if (!rules_) return;
  const std::string outcome = coaxTaps.tap(now(), relationshipStyle(), *rules_);
  if (renderer_) renderer_->setCoaxTurn(coaxTaps.turn);
  if (outcome == "coax_turned_away" && touchMood() != "hurt") {
    playPetBeat("anger");
    playPetBeat("hmph");
  }
  if (outcome == "coax_step" || outcome == "coax_won") playPetBeat("coax_glance");
  if (outcome == "coax_won") playPetBeat("coax_nod");
  store_.recordTouch("tap", outcome);
  store_.logBodyEvent(kw::NativePetBodyEvent("pet.touch", "info", "tap", std::nullopt, std::nullopt, outcome,
                                             "coax_mood", std::nullopt, coaxTaps.tapCount));
  if (coaxTask_) coaxTask_.cancel();
  coaxTask_ = kw::spawn(executor_, coaxWatcher(store_.dataGeneration(), liveness_.token()));
}

kw::Task<void> NativePetStage::coaxWatcher(std::int64_t generation, kw::LivenessToken alive) {
  while (true) {
    try {
      co_await kw::sleep(kw::durationFromSeconds(coaxWatchPeriod));
    } catch (const kw::CancellationError&) {
      co_return;
    }
    if (!alive) co_return;
    if (stopping || store_.dataGeneration() != generation || store_.userAway() || motionSwitchedOff()) {
      clearCoax();
      co_return;
    }
    const double t = now();
    if (coaxTaps.wonAt) {
      const double elapsed = t - *coaxTaps.wonAt;
      if (elapsed >= kw::NativeCoaxTapState::wonSpan) {
        clearCoax();
        co_return;
      }
      if (!coaxTaps.requested && elapsed >= coaxRequestDelay) {
        coaxTaps.requested = true;
        kw::spawn(executor_, touchRequest(std::nullopt, generation, liveness_.token()));
      }
    } else if (coaxTaps.lastTap && t - *coaxTaps.lastTap >= kw::NativeCoaxTapState::idleSpan) {
      clearCoax();
      co_return;
    }
  }
}

void NativePetStage::clearCoax() {
  // The watcher clears from inside itself; cancelling it there is harmless
  // since it returns right after.
  if (coaxTask_) coaxTask_.cancel();
  coaxTask_ = {};
  coaxTaps = {};
  if (renderer_) renderer_->setCoaxTurn(std::nullopt);
}

void NativePetStage::requestTouch(std::optional<kw::JSONValue> destination) {
  kw::spawn(executor_, touchRequest(std::move(destination), store_.dataGeneration(), liveness_.token()));
}

kw::Task<void> NativePetStage::touchRequest(std::optional<kw::JSONValue> destination, std::int64_t generation,
                                            kw::LivenessToken alive) {
  if (!alive || stopping || store_.dataGeneration() != generation) co_return;
  const bool moved = destination.has_value();
  std::string status;
  try {
    status = co_await store_.requestTouch(std::move(destination));
  } catch (...) {
    if (!alive) co_return;
    store_.logFailure("warn", "touch.request_failed", std::current_exception(), moved ? "destination" : "tap");
    co_return;
  }
  if (!alive || stopping || store_.dataGeneration() != generation) co_return;
  if (status == "enqueued") {
    playPetBeat("star");
    setPetThinking(true);
    co_return;
  }
  if (!moved) {
    if (status == "cooldown" || status == "in_flight") {
      playPetBeat("squint");
      if (touchReaction()) playReaction("look_away", true);
    }
    co_return;
  }
  if (std::optional<std::string> reaction = touchReaction()) playReaction(*reaction, true);
}

NativePetStage::TouchLocation NativePetStage::touchLocation() const {
  const NativeRect panel = surface_.petFrame();
  const NativeRect model = renderer_ ? renderer_->modelFrame() : NativeRect{};
  const NativePoint center{panel.x + model.midX(), panel.y + model.midY()};
  const std::vector<NativePetStageSurface::Screen> screens = surface_.screens();
  const NativePetStageSurface::Screen* found = nullptr;
  for (const auto& screen : screens) {
    const NativeRect& f = screen.visibleFrame;
    if (center.x >= f.x && center.x < f.x + f.width && center.y >= f.y && center.y < f.y + f.height) {
      found = &screen;
      break;
    }
  }
  if (!found) {
    std::vector<NativeRect> frames;
    for (const auto& screen : screens) frames.push_back(screen.visibleFrame);
    if (std::optional<NativeRect> own = kw::NativeWindowPolicy::screen(panel, frames)) {
      for (const auto& screen : screens) {
        if (screen.visibleFrame == *own) found = &screen;
      }
    }
  }
  if (!found) return {center, std::nullopt, {}};
  return {center, found->id, found->visibleFrame};
}

void NativePetStage::scheduleTouchMoved() {
  if (touchDragTask_) touchDragTask_.cancel();
  touchDragTask_ = {};
  if (!touchDragOrigin) return;
  if (speaking()) {
    touchDragOrigin.reset();
    store_.recordTouch("moved", "ignored_speaking");
    return;
  }
  touchDragTask_ = kw::spawn(executor_, moveEvaluation(*touchDragOrigin, liveness_.token()));
}

kw::Task<void> NativePetStage::moveEvaluation(DragOrigin origin, kw::LivenessToken alive) {
  try {
    co_await kw::sleep(kw::durationFromSeconds(moveDelay));
  } catch (const kw::CancellationError&) {
    co_return;
  }
  if (!alive || stopping || store_.dataGeneration() != origin.generation) co_return;
  touchDragOrigin.reset();
  touchDragTask_ = {};
  if (speaking()) {
    store_.recordTouch("moved", "ignored_speaking");
    co_return;
  }
  const TouchLocation here = touchLocation();
  const bool changedDisplay = origin.screenID != here.screenID;
  const double distance = std::hypot(here.center.x - origin.center.x, here.center.y - origin.center.y);
  if (!changedDisplay && distance <= moveThreshold) {
    store_.recordTouch("moved", "below_threshold");
    co_return;
  }
  requestTouch(kw::NativeWindowPolicy::touchDestination(here.center, here.visibleFrame, changedDisplay));
}

double NativePetStage::reactionDuration(const std::string& reaction) const {
  if (reaction == "tap") {
    if (!rules_) return 0;
    const auto entry = rules_->reactions.find("tap");
    return entry == rules_->reactions.end() ? 0 : entry->second.d;
  }
  if (reaction == "slow_blink") return 0.7;
  if (reaction == "greet_back") return 2.4;
  return 1.4;
}

void NativePetStage::setAway() {
  const bool away = store_.userAway() && !touchReactionActive;
  if (renderer_) renderer_->setUserAway(away);
  store_.recordPetInput("away", away ? "on" : "off", "presence");
}

void NativePetStage::playReaction(const std::string& reaction, bool explicitTouch) {
  if (speaking()) return;
  if (store_.userAway() && !explicitTouch) return;
  if (!isOneOf(reaction, reactions)) return;
  if (explicitTouch) {
    if (cancelPreview) cancelPreview();
    applyPetSpeechMood(std::nullopt, "speech");
  }
  touchReactionActive = explicitTouch;
  setAway();
  if (reactionTask_) reactionTask_.cancel();
  if (renderer_) {
    renderer_->setReaction(reaction == "tap" ? std::nullopt : std::optional<std::string>(reaction));
    if (reaction == "tap") renderer_->playBeat("tap");
  }
  reactionTask_ = kw::spawn(executor_, reactionTimer(reactionDuration(reaction), liveness_.token()));
}

kw::Task<void> NativePetStage::reactionTimer(double seconds, kw::LivenessToken alive) {
  try {
    co_await kw::sleep(kw::durationFromSeconds(seconds));
  } catch (const kw::CancellationError&) {
    co_return;
  }
  if (!alive) co_return;
  touchReactionActive = false;
  if (renderer_) renderer_->setReaction(std::nullopt);
  setAway();
}

void NativePetStage::playWink() {
  if (bodyBehaviorsEnabled() && rules_) {
    const NativePetPolicyRules::WinkStep step = rules_->winkStep(relationshipStyle(), winkCount);
    winkCount = step.count;
    store_.logBodyEvent(kw::NativePetBodyEvent("pet.touch", "info", "wink", std::nullopt, std::nullopt,
                                               step.wink ? "wink" : "no_wink", "wink_every", std::nullopt, step.count));
    if (step.wink && renderer_) renderer_->playBeat("wink");
    return;
  }
  store_.logBodyEvent(kw::NativePetBodyEvent("pet.touch", "info", "wink", std::nullopt, std::nullopt, "no_wink",
                                             bodyBehaviorsEnabled() ? "rules_unavailable" : "motion_disabled"));
}

void NativePetStage::playPetBeat(const std::string& beat) {
  if (store_.userAway() || motionSwitchedOff()) return;
  if (beat == "headpat") {
    if (reactionTask_) reactionTask_.cancel();
    reactionTask_ = {};
    touchReactionActive = false;
    if (renderer_) renderer_->setReaction(std::nullopt);
  }
  if (renderer_) renderer_->playBeat(beat);
}

}  // namespace kw
