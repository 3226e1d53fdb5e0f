// The behaviour beat: thinking that runs out, yawning and dozing when the
// user leaves the computer alone, and what ends a doze.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/stage/NativePetStage.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"

namespace kw {

std::optional<double> NativePetStage::parseDozeOverride(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

void NativePetStage::startBehaviorTimer(double after) {
  if (behaviorTimer_) behaviorTimer_.cancel();
  behaviorTimer_ = kw::spawn(executor_, behaviorTimer(after, liveness_.token()));
}

kw::Task<void> NativePetStage::behaviorTimer(double after, kw::LivenessToken alive) {
  try {
    co_await kw::sleep(kw::durationFromSeconds(after));
  } catch (const kw::CancellationError&) {
    co_return;
  }
  if (alive) checkDoze();
}

double NativePetStage::nextBeat(std::optional<double> wait) const {
  double next = longestBeat;
  if (wait && rules_) {
    for (double candidate : {*wait - rules_->doze.yawnLead, *wait}) {
      if (candidate > 0) next = std::min(next, candidate);
    }
  }
  return next;
}

void NativePetStage::checkDoze() {
  if (stopping) return;
  const double t = now();
  interruptDozeIfNeeded(t);
  if (thinkingUntil && t >= *thinkingUntil) {
    thinkingUntil.reset();
    if (renderer_) renderer_->setThinking(false);
  }
  const double idle = input_ ? std::max(0.0, t - input_->lastInputUptime()) : 0;
  if (yawnAt && idle < t - *yawnAt) yawnAt.reset();
  const int hour = hour_ ? hour_() : 12;

  std::optional<double> threshold = rules_ ? rules_->dozeThreshold(touchMood(), hour) : std::nullopt;
  if (!threshold) {
    startBehaviorTimer(longestBeat);
    return;
  }
  const NativePetPolicyRules::Doze& doze = rules_->doze;
  const double effective = dozeOverride_.value_or(*threshold);
  double wait = effective - idle;
  if (lastDoze) wait = std::max(wait, *lastDoze + doze.minimumInterval - t);
  wait = std::max(wait, 0.0);

  const bool eligible = bodyBehaviorsEnabled() && surface_.petVisible() &&
                        !(replySuggestionsPending && replySuggestionsPending()) && !surface_.suggestionsVisible() &&
                        !awaitingAttention && !attentionOpen() && !(thinkingUntil && *thinkingUntil > t) &&
                        !speaking() && !surface_.dragging() && !coaxTaps.turn;
  if (eligible) {
    if (wait == 0) {
      std::string reason = dozeOverride_                                       ? "override"
                           : doze.night.start <= hour && hour < doze.night.end ? "night"
                                                                               : "idle";
      store_.recordPetDoze("start", reason, effective);
      if (renderer_) renderer_->playBeat("doze");
      dozeEndLogged = false;
      dozeTouchPending = false;
      lastDoze = t;
      dozeUntil = t + dozeLength;
      yawnAt.reset();
    } else if (wait <= doze.yawnLead && !yawnAt) {
      store_.recordPetDoze("yawn", std::nullopt, std::nullopt);
      if (renderer_) renderer_->playBeat(doze.yawnAction);
      yawnAt = t;
    }
  }
  startBehaviorTimer(nextBeat(wait));
}

void NativePetStage::interruptDozeIfNeeded(double t) {
  if (!dozeUntil) return;
  if (t >= *dozeUntil) {
    if (!dozeEndLogged) {
      dozeEndLogged = true;
      store_.recordPetDoze("end", "timeout",
                           lastDoze ? std::optional<double>(std::max(0.0, t - *lastDoze)) : std::nullopt);
    }
    dozeUntil.reset();
    return;
  }
  if (input_ && t - input_->lastInputUptime() < 1) {
    recordDozeEnd(dozeTouchPending ? "touch" : "input", t);
    playPetBeat("doze_interrupt");
    dozeUntil.reset();
  }
}

void NativePetStage::recordDozeEnd(const std::string& reason, double at) {
  if (dozeEndLogged) return;
  dozeEndLogged = true;
  store_.recordPetDoze("end", reason, lastDoze ? std::optional<double>(std::max(0.0, at - *lastDoze)) : std::nullopt);
}

void NativePetStage::setPetThinking(bool thinking) {
  const bool off = !thinking || !bodyBehaviorsEnabled() || speaking();
  if (off) {
    thinkingUntil.reset();
  } else if (!thinkingUntil) {
    thinkingUntil = now() + thinkingSpan;
  }
  if (renderer_) renderer_->setThinking(!off);
}

void NativePetStage::applyPetSpeechMood(const std::optional<std::string>& mood, const std::string& source) {
  if (!renderer_) return;
  if (!(source == "speech" && speech_ && speech_->ownsSpeechMood())) renderer_->setSpeechMood(mood);
  store_.recordPetInput("speech_mood", mood.value_or("none"), source);
}

}  // namespace kw
