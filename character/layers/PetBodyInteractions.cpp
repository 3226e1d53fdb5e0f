#include "character/layers/PetBodyInteractions.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "support/base/Numeric.h"

namespace kw {

namespace {

double clamp01(double v) {
  if (!(v >= 0)) return 0;  // also NaN
  return v > 1 ? 1 : v;
}

// Applies one curve at `age` seconds into it. "eyes" multiplies (it is an
// openness), "look" and "toYou" keep the strongest ask (they are gaze
// weights), everything else adds up across curves. A later sticker or face
// replaces an earlier one.
void mergeChannels(PetInteractionOutput& out, const PetCompiledChannels& channels, double age, double duration) {
  for (const auto& channel : channels) {
    const double v = channel.expression.evaluate(age, duration, 1, 0);
    const PetSlot slot = channel.slot;
    if (!out.channels.has(slot)) {
      const bool weight = slot == PetLayerChannel::look || slot == PetLayerChannel::toYou;
      out.channels.set(slot, weight ? std::max(0.0, v) : v);
    } else if (slot == PetLayerChannel::eyes) {
      out.channels[slot] *= v;
    } else if (slot == PetLayerChannel::look || slot == PetLayerChannel::toYou) {
      out.channels[slot] = std::max(out.channels[slot], v);
    } else {
      out.channels[slot] += v;
    }
  }
}

void merge(PetInteractionOutput& out, const PetCompiledCurve& curve, const std::optional<PetFaceBlend>& face,
           double age, double duration) {
  mergeChannels(out, curve.channels, age, duration);
  for (const auto& sticker : curve.stickers) {
    const double v = sticker.expression.evaluate(age, duration, 1, 0);
    if (v > 0) out.stickers.set(sticker.slot, v);
  }
  if (face) {
    out.face = PetInteractionFace{face->mood, curve.faceMood, clamp01(curve.faceWeight->evaluate(age, duration, 1, 0))};
  }
}


bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

const char* heldStatus(const std::string& persona) {
  if (persona == "cool-tsun") return "hash";
  if (persona == "amaenbo") return "squeeze";
  return "smile";
}

}  // namespace

void PetBodyInteractions::emit(std::string_view event, std::string_view level, std::optional<std::string_view> kind,
                               std::string_view status, std::optional<double> durationMs) {
  bodyEvents_.push_back(PetLayerEvent(event, level, kind).withStatus(status).withDuration(durationMs));
}

void PetBodyInteractions::enterNames(const PetBodyRules& rules) {
  if (named_ == &rules) return;
  named_ = &rules;
  for (const auto& [persona, gaze] : rules.thinking.gaze) names_(gaze);
  for (const auto& mood : rules.moods()) names_(mood.name);
  for (const auto& persona : rules.personas()) names_(persona.name);
}

bool PetBodyInteractions::isCarryPhase(std::string_view phase, std::string_view persona) const {
  return carryPhase_ && carryPhase_->phase == phase && carryPhase_->persona == persona;
}

PetInteractionOutput PetBodyInteractions::frame(const PetBodyRules& rules, double t, const std::string& persona,
                                                const PetInteractionInput& input) {
  PetInteractionOutput out(rules.slots.channels, rules.slots.parameters);
  frame(rules, t, persona, input, out);
  return out;
}

void PetBodyInteractions::frame(const PetBodyRules& rules, double t, const std::string& persona,
                                const PetInteractionInput& input, PetInteractionOutput& out) {
  out.reset();
  enterNames(rules);
  // The loader refuses a document without a carry style for each of its
  // personas; any other name carries with no phases at all.
  auto styleIt = rules.carry.by.find(persona);
  const PetCarryStyle* style = styleIt == rules.carry.by.end() ? nullptr : &styleIt->second;

  carryFrame(rules, t, persona, input, style, out);
  coaxFrame(rules, t, persona, input, out);
  speechFrame(rules, t, persona, input, out);

  const PetTimedCurve& look = rules.speech.look;
  const double lookAge = t - lookAt_;
  if (lookAge >= 0 && lookAge < look.d) merge(out, look.compiled, look.face, lookAge, look.d);

  const std::string* thinking = nullptr;
  if (input.thinking.value_or(false)) {
    auto it = rules.thinking.gaze.find(persona);
    if (it != rules.thinking.gaze.end()) thinking = &it->second;
  }
  if (t < awayUntil_) {
    out.gaze = rules.speech.away.gaze;
  } else if (thinking) {
    out.gaze = *thinking;
  }
  if (thinking ? (!thinkingGaze_ || *thinkingGaze_ != *thinking) : thinkingGaze_.has_value()) {
    if (thinkingGaze_) emit("pet.thinking", "info", *thinkingGaze_, "end");
    thinkingGaze_ = thinking ? std::optional<std::string_view>(names_(*thinking)) : std::nullopt;
    if (thinkingGaze_) emit("pet.thinking", "info", *thinkingGaze_, "start");
  }

  out.lip = input.speech ? clamp01(input.speech->lip) : 0.0;

  const bool carried = input.carry && input.carry->active;
  if (carried) {
    out.busy = true;
  } else if (releasedAt_ && style && style->release) {
    out.busy = t - *releasedAt_ < style->release->d;
  }
}

void PetBodyInteractions::carryFrame(const PetBodyRules& rules, double t, const std::string& persona,
                                     const PetInteractionInput& input, const PetCarryStyle* style,
                                     PetInteractionOutput& out) {
  const PetCarryRules& carry = rules.carry;
  const bool active = input.carry && input.carry->active;
  const double after = style && style->after ? *style->after : 0.0;
  const std::optional<double> releaseMs =
      style && style->release ? std::optional<double>(style->release->d * 1000) : std::nullopt;

  if (active && !heldAt_) {
    heldAt_ = t;
    releasedAt_.reset();
    fastAt_ = never;
    carryPhase_.reset();
    emit("pet.carry", "info", std::nullopt, "start");
  } else if (!active && heldAt_) {
    const double elapsed = t - *heldAt_;
    // A carry too short to reach the held curve was a slip, not a carry:
    // it plays no release.
    if (!(style && style->held) || elapsed >= after) {
      releasedAt_ = t;
    } else {
      releasedAt_.reset();
    }
    heldAt_.reset();
    carryPhase_.reset();
    emit("pet.carry", "info", std::nullopt, "end", releaseMs);
    if (persona == "boyish") emit("pet.carry", "info", std::nullopt, "shake", releaseMs);
    if (persona == "amaenbo" && releasedAt_) emit("pet.carry", "info", std::nullopt, "look_up", releaseMs);
  }

  const bool fastStyle = style && style->fast.value_or(false);
  if (heldAt_ && style) {
    const double speed = input.carry ? std::fabs(input.carry->speed) : 0.0;
    const bool fast = (input.carry && input.carry->fast.value_or(false)) || speed > carry.fastSpeed;
    if (fastStyle && fast && t - fastAt_ >= carry.fastCooldown) {
      fastAt_ = t;
      carryPhase_.reset();
      emit("pet.carry", "info", std::nullopt, "blank", carry.blank.d * 1000);
    }
    const double elapsed = t - *heldAt_;
    if (style->held) {
      const PetCarryStyleHeld& held = *style->held;
      const double age = elapsed - after;
      if (age >= 0 && (!held.d || age < *held.d)) {
        if (!isCarryPhase("held", persona)) {
          carryPhase_ = CarryPhase{"held", names_(persona)};
          emit("pet.carry", "info", std::nullopt, heldStatus(persona),
               held.d ? std::optional<double>(*held.d * 1000) : std::nullopt);
        }
        merge(out, held.compiled, held.face, age, held.d.value_or(1.0));
      }
    }
    if (style->slow && carry.fastSpeed > speed && t - fastAt_ >= carry.blank.d) {
      if (!isCarryPhase("slow", persona)) {
        carryPhase_ = CarryPhase{"slow", names_(persona)};
        emit("pet.carry", "info", std::nullopt, "smile");
      }
      merge(out, style->slow->compiled, style->slow->face, elapsed, 1.0);
    }
  }

  if (fastStyle) {
    const double age = t - fastAt_;
    if (age >= 0 && age < carry.blank.d) {
      merge(out, carry.blank.compiled, carry.blank.face, age, carry.blank.d);
    }
  }

  if (releasedAt_ && style && style->release) {
    const PetTimedCurve& release = *style->release;
    const double age = t - *releasedAt_;
    if (age >= 0 && age < release.d) merge(out, release.compiled, release.face, age, release.d);
  }
}

void PetBodyInteractions::coaxFrame(const PetBodyRules& rules, double t, const std::string& persona,
                                    const PetInteractionInput& input, PetInteractionOutput& out) {
  if (!(input.coaxTurn && *input.coaxTurn > 0)) {
    coaxAt_.reset();
    peekCycle_.reset();
    return;
  }
  if (!coaxAt_) coaxAt_ = t;
  const double elapsed = t - *coaxAt_;
  const PetCoaxPeek& peek = rules.coax.peek;
  if (persona != peek.persona || !(elapsed >= peek.every)) return;
  const double phase = std::fmod(elapsed, peek.every);
  if (!(phase < peek.d)) return;
  const std::int64_t cycle = kw::clampedInt64(elapsed / peek.every, INT64_MIN, INT64_MAX);
  if (!peekCycle_ || *peekCycle_ != cycle) {
    peekCycle_ = cycle;
    emit("pet.coax", "debug", std::nullopt, "peek");
  }
  mergeChannels(out, peek.compiled, phase, peek.d);
}

void PetBodyInteractions::speechFrame(const PetBodyRules& rules, double t, const std::string& persona,
                                      const PetInteractionInput& input, PetInteractionOutput& out) {
  const PetSpeechRules& speech = rules.speech;
  if (!(input.speech && input.speech->active)) {
    if (speakingAt_) {
      emit("pet.speech", "debug", speechMood_, "look", speech.look.d * 1000);
      speakingAt_.reset();
      lookAt_ = t;
      awayUntil_ = never;
      lowAt_.reset();
    }
    out.speaking = false;
    return;
  }

  const PetInteractionSpeech& voice = *input.speech;
  if (!speakingAt_) {
    speechMood_ = names_(voice.mood);
    emit("pet.speech", "debug", speechMood_, "look", speech.look.d * 1000);
    speakingAt_ = t;
    lookAt_ = t;
    awayDone_ = false;
    lowAt_.reset();
    pauseDone_ = false;
    stressArmed_ = false;
    awayUntil_ = never;
    stressAt_ = never;
    pauseAt_ = never;
  }
  if (speechMood_ != voice.mood) speechMood_ = names_(voice.mood);

  const double level = clamp01(voice.lip);

  const PetSpeechStress& stress = speech.stress;
  if (level < stress.low) stressArmed_ = true;
  if (level > stress.high && stressArmed_) {
    stressArmed_ = false;
    const PetBodyMood* mood = rules.findMood(voice.mood);
    if (mood && mood->energy == stress.energy && t - stressAt_ >= stress.interval) {
      out.actions.emplace_back(stress.action, stress.strength);
      stressAt_ = t;
      emit("pet.speech", "debug", speechMood_, "brow_flash");
    }
  }

  const PetSpeechPause& pause = speech.pause;
  if (level < pause.lip) {
    if (!lowAt_) lowAt_ = t;
    if (!pauseDone_ && t - *lowAt_ >= pause.duration) {
      pauseDone_ = true;
      if (t - pauseAt_ >= pause.interval) {
        out.blink = true;
        pauseAt_ = t;
        emit("pet.speech", "debug", speechMood_, "pause_blink");
      }
      const PetSpeechAway& away = speech.away;
      if (!awayDone_ && t - *speakingAt_ >= away.after &&
          (contains(away.personas, persona) || contains(away.moods, voice.mood))) {
        awayUntil_ = t + away.duration;
        awayDone_ = true;
        emit("pet.speech", "debug", speechMood_, "look_away", away.duration * 1000);
      }
    }
  } else {
    lowAt_.reset();
    pauseDone_ = false;
  }
  out.speaking = true;
}

std::vector<NativePetBodyEvent> PetBodyInteractions::drainBodyEvents() {
  std::vector<NativePetBodyEvent> events;
  events.reserve(bodyEvents_.size());
  for (const PetLayerEvent& event : bodyEvents_) events.push_back(event.toEvent());
  bodyEvents_.clear();
  return events;
}

void PetBodyInteractions::cancelBodyEvents() {
  if (heldAt_) emit("pet.carry", "info", std::nullopt, "end");
  if (thinkingGaze_) emit("pet.thinking", "info", *thinkingGaze_, "end");
}

}  // namespace kw
