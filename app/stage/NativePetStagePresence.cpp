// Whether the character is shown, rendered, away or waiting for attention,
// its mood from the character record, and the settings document applied.
#include <algorithm>
#include <chrono>

#include "app/stage/NativePetStage.h"
#include "app/stage/NativeStageJSON.h"
#include "support/async/Repeat.h"
#include "support/localization/Localization.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

namespace {

using NativeStageJSON::at;
using NativeStageJSON::flag;

// The local hour is read by the beat; the surroundings sample reads it the
// same way.
int hourOf(const std::function<int()>& hour) { return hour ? hour() : 12; }

}  // namespace

void NativePetStage::onOff(const std::string& input, bool on, const std::string& source) {
  store_.recordPetInput(input, on ? "on" : "off", source);
}

void NativePetStage::stop() {
  stopping = true;
  if (foregroundNoticeTimer_) resumeForegroundNotice_ = true;
  for (kw::TaskHandle<void>* timer : {&surroundingsTimer_, &behaviorTimer_, &foregroundNoticeTimer_}) {
    if (*timer) timer->cancel();
    *timer = {};
  }
}

void NativePetStage::resume() {
  if (!stopping) return;
  stopping = false;
  startSurroundingsTimer();
  startBehaviorTimer(longestBeat);
  if (resumeForegroundNotice_) startForegroundNoticeTimer();
  resumeForegroundNotice_ = false;
}

void NativePetStage::startSurroundingsTimer() {
  if (surroundingsTimer_) surroundingsTimer_.cancel();
  surroundingsTimer_ = {};
  if (!rules_) return;
  sampleSurroundings();
  surroundingsTimer_ = kw::spawn(executor_, kw::repeatEvery(kw::durationFromSeconds(rules_->typing.sampleInterval),
                                                            [this, alive = liveness_.token()] {
                                                              if (alive) sampleSurroundings();
                                                            }));
}

void NativePetStage::sampleSurroundings() {
  if (stopping || !rules_ || !renderer_) return;
  const double t = now();
  const double sinceKey = input_ ? t - input_->lastKeyDownUptime() : rules_->typing.seconds;
  const double idle = input_ ? std::max(0.0, t - input_->lastInputUptime()) : 0;
  renderer_->setSurroundings(sinceKey < rules_->typing.seconds, idle, hourOf(hour_),
                             workPoint ? workPoint() : std::nullopt);
}

void NativePetStage::applyBrannockPresence() {
  const bool wasHidden = !surface_.petVisible();
  const bool show = requestedPetVisible && !store_.brannockOnStage();
  const bool away = store_.userAway() && !touchReactionActive;
  if (renderer_) {
    renderer_->setUserAway(away);
    onOff("away", away, "presence");
  }
  petWindowVisible = show;
  updateRendererActivity();
  if (!show) {
    surface_.setPetShown(false);
    wasHoveringBrannock = false;
    withdraw(wasHidden);
    if (updateQuickPanel) updateQuickPanel();
    return;
  }
  surface_.setPetShown(true);
  if (!reportedPetFirstShown && !quietStartup) {
    reportedPetFirstShown = true;
    store_.reportPetFirstShown();
  }
  if (store_.userAway()) {
    withdraw(wasHidden);
  } else {
    updatePetPlacement(false);
  }
  if (renderer_ && renderer_->rendererError() &&
      ((replySuggestionsPending && replySuggestionsPending()) || (replyThinking && replyThinking()))) {
    if (hideBubble) hideBubble("expired", "withdrawn");
  }
  if (updateQuickPanel) updateQuickPanel();
}

void NativePetStage::withdraw(bool wasHidden) {
  // A voice preview of the current speech goes on when the character is
  // only away, or was hidden already; anything else stops with the panel.
  const bool keepPreview = speech_ && speech_->previewGeneration() &&
                           *speech_->previewGeneration() == speech_->generation() && speech_->speaking() &&
                           (surface_.petVisible() || wasHidden);
  if (!keepPreview) {
    if (speech_) speech_->stop();
    if (hideBubble) hideBubble("expired", "withdrawn");
  }
  clearCoax();
  if (dozeUntil && !dozeEndLogged) recordDozeEnd("input", now());
  dozeUntil.reset();
  surface_.hideControlsAndCaption();
}

void NativePetStage::setPetVisible(bool visible, bool save) {
  requestedPetVisible = visible;
  store_.setChatSurface("pet", visible);
  applyBrannockPresence();
  if (!save) return;
  // The settings that come back hold what is on screen already: applying
  // them must not undo it (a quiet start would hide the character again).
  appliedBrannockVisible = visible;
  kw::JSONValue::Object patch;
  patch[settingsKey::brannockVisible] = visible;
  kw::spawn(executor_, store_.patchSettings(std::move(patch)));
}

void NativePetStage::applyPetVisibility(bool visible, const std::string& source) {
  if (!renderer_) return;
  renderer_->setVisible(visible);
  onOff("visible", visible, source);
}

void NativePetStage::updateRendererActivity() {
  const bool occluded = surface_.petVisible() && surface_.occluded();
  bool render = true;
  std::string source = "presence";
  if (!petWindowVisible) {
    render = false;
  } else if (occluded) {
    render = false;
    source = "occlusion";
  } else if (screenLocked || systemSuspended) {
    render = false;
    source = "lifecycle";
  }
  applyPetVisibility(render, source);
}

void NativePetStage::syncAttention() {
  const bool wanted = !store_.isQuiet() && attentionOpen() && surface_.petVisible() && !store_.userAway() &&
                      !speaking() && !(renderer_ && renderer_->rendererError()) &&
                      !(replySuggestionsPending && replySuggestionsPending());
  bool badge = false;
  if (wanted) {
    badge = !surface_.suggestionsVisible();
    if (awaitingAttention == badge) return;
    awaitingAttention = badge;
  } else {
    if (!awaitingAttention) return;
    awaitingAttention = false;
  }
  surface_.setAttentionBadgeVisible(badge);
  const bool follow = !badge && flag(store_.settings(), settingsKey::followMouse, true);
  if (renderer_) renderer_->setFollowMouse(follow);
  onOff("follow_mouse", follow, "presence");
  if (badge) store_.markAttentionDisplayed();
}

void NativePetStage::recordMood(const std::string& mood, const std::string& intensity, const std::string& source) {
  std::optional<std::pair<std::string, std::string>> context = renderer_->bodyEventContext();
  store_.recordPetInput("mood", context ? context->second : mood + ":" + intensity, source);
}

void NativePetStage::applyCharacter(const kw::JSONValue& character) {
  const double t = now();
  if (store_.userAway()) {
    if (!absenceBegan) absenceBegan = t;
  } else if (absenceBegan) {
    kw::NativePetExpressionInput input;
    input.returnedAfterSeconds = std::max(0.0, t - *absenceBegan);
    absenceBegan.reset();
    if (renderer_) renderer_->receiveExpression(input);
  }
  const std::optional<std::string> style = NativeStageJSON::text(character, {"state", "relationshipStyle"});
  if (renderer_) {
    renderer_->setRelationshipStyle(style);
    store_.recordPetInput("relationship", style.value_or("cool-tsun"), "character");
  }
  const bool away = store_.userAway() && !touchReactionActive;
  if (renderer_) renderer_->setUserAway(away);
  onOff("away", away, "presence");
  if (previewingMood || !renderer_) return;

  std::optional<std::string> mood = NativeStageJSON::text(character, {"baseline", "mood"});
  if (!mood) mood = NativeStageJSON::text(character, {"mood"});
  if (!mood) mood = NativeStageJSON::text(character, {"state", "currentMood"});
  const std::string intensity = NativeStageJSON::text(character, {"baseline", "intensity"}).value_or("medium");
  const kw::JSONValue* weather = at(character, {"baseline", "weatherScore"});
  renderer_->setWeatherScore(weather ? weather->number() : std::nullopt);
  renderer_->setMood(mood.value_or("neutral"), intensity);
  recordMood(mood.value_or("neutral"), intensity, "character");
}

void NativePetStage::applyPetMood(const std::string& mood, const std::string& intensity,
                                  std::optional<double> weatherScore, const std::string& source) {
  if (!renderer_) return;
  renderer_->setWeatherScore(weatherScore);
  renderer_->setMood(mood, intensity);
  recordMood(mood, intensity, source);
}

void NativePetStage::apply(const kw::JSONValue& settings) {
  const kw::JSONValue* scale = settings.find(settingsKey::scale);
  if (renderer_) renderer_->setModelScale(scale && scale->number() ? *scale->number() : 0.5);

  const bool visible = flag(settings, settingsKey::brannockVisible, true);
  // The hot key's label follows every change of the settings, not only a
  // change of the visibility.
  surface_.configureHotkey(settings);
  if (appliedBrannockVisible != visible) {
    const bool requested = visible && (!quietStartup || appliedBrannockVisible.has_value());
    requestedPetVisible = requested;
    store_.setChatSurface("pet", requested);
    appliedBrannockVisible = visible;
    applyBrannockPresence();
  }
  appliedBrannockVisible = visible;

  surface_.setWindowLevel(flag(settings, settingsKey::alwaysOnTop, true) ? 1000 : 0);
  const bool follow = flag(settings, settingsKey::followMouse, true) && !awaitingAttention;
  const bool motion = flag(settings, settingsKey::motionSystemEnabled, true);
  if (renderer_) {
    renderer_->setFollowMouse(follow);
    onOff("follow_mouse", follow, "settings");
    renderer_->setMotionEnabled(motion);
    onOff("motion", motion, "settings");
  }
  if (!bodyBehaviorsEnabled()) {
    thinkingUntil.reset();
    if (renderer_) renderer_->setThinking(false);
    clearCoax();
    if (dozeUntil && !dozeEndLogged) recordDozeEnd("input", now());
    dozeUntil.reset();
  }
  updatePetPlacement(false);
  if (renderer_) renderer_->setAdaptiveRendering();
}

// The notice that recording now also notes app names and window titles.
// Spoken by the character when it may speak, shown once per profile.
constexpr std::string_view foregroundNoticeText =
    "跟你说一声哦。现在记录的时候，我也会记下你在用的应用和窗口标题的。不想让我看的应用，去设置里排除掉吧。";

void NativePetStage::startForegroundNoticeTimer() {
  if (foregroundNoticeTimer_) foregroundNoticeTimer_.cancel();
  foregroundNoticeTimer_ = kw::spawn(
      executor_, kw::repeatEvery(kw::durationFromSeconds(foregroundNoticeInterval), [this, alive = liveness_.token()] {
        if (alive) considerForegroundNotice();
      }));
}

void NativePetStage::considerForegroundNotice() {
  if (stopping || foregroundNoticeRunning) return;
  if (!store_.foregroundNoticeDue()) return;
  const kw::JSONValue& settings = store_.settings();
  const kw::JSONValue* proactive = settings.find(settingsKey::proactive);
  const bool proactiveOn = !proactive || flag(*proactive, settingsKey::enabled, true);
  const bool speak = proactiveOn && flag(settings, settingsKey::brannockVisible, true);
  if (speak) {
    // The character must be free to speak; otherwise the next check tries
    // again.
    if (store_.isQuiet() || store_.userAway() || store_.isBusy() || speaking() ||
        (ambientPlaying && ambientPlaying()) || !surface_.petVisible()) {
      return;
    }
  }
  foregroundNoticeRunning = true;
  store_.markForegroundNoticeShown();
  kw::spawn(executor_, foregroundNotice(speak, liveness_.token()));
}

kw::Task<void> NativePetStage::foregroundNotice(bool speak, kw::LivenessToken alive) {
  if (!alive) co_return;
  if (speak && playAmbientText) {
    try {
      co_await playAmbientText(kw::L(foregroundNoticeText));
    } catch (...) {
      // A line that could not play still opens the settings.
    }
    if (!alive) co_return;
  }
  if (openPrivacySettings) openPrivacySettings();
  foregroundNoticeRunning = false;
}

}  // namespace kw
