#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/director/PetSpeechExpressions.h"
#include "character/layers/PetSurroundingsFactors.h"

// Speech planning and `push`, the one way an action starts.

namespace kw {

namespace {

[[noreturn]] void invalidPlan() { throw PetBodyExpression::Failure::invalid("Invalid speech plan"); }

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void PetIdleDirector::planSpeech(const PetSpeechRequest& request) {
  std::vector<PetSpeechSegment> segments;
  if (request.segments) {
    segments = *request.segments;
  } else {
    PetSpeechSegment single;
    single.text = request.text.value_or("");
    single.mood = request.mood.value_or(moodName());
    single.envelope = request.envelope;
    single.duration = request.duration;
    segments.push_back(std::move(single));
  }

  if (!std::isfinite(request.frameStep) || !(request.frameStep > 0)) invalidPlan();
  if (!std::isfinite(request.audioDelay) || request.audioDelay < 0) invalidPlan();
  if (!std::isfinite(request.startAt)) invalidPlan();
  if (request.gap && (!std::isfinite(*request.gap) || *request.gap < 0)) invalidPlan();
  if (segments.empty()) invalidPlan();
  for (const auto& segment : segments) {
    if (segment.duration && (!std::isfinite(*segment.duration) || !(*segment.duration > 0))) invalidPlan();
    if (segment.envelope) {
      for (double value : *segment.envelope) {
        if (!std::isfinite(value) || value < 0) invalidPlan();
      }
    }
  }

  auto& speech = speech_;
  speech.plans.clear();
  speech.cancellation.reset();
  speech.loggedPart.reset();

  const auto& planRules = rules_.speechPlan;
  double start = request.startAt;
  double delay = request.audioDelay;
  const std::size_t n = segments.size();
  for (std::size_t i = 0; i < n; ++i) {
    PetSpeechSegment segment = segments[i];
    std::optional<MoodIndex> mood = resolved_->findMood(segment.mood);
    if (!mood) {
      segment.mood = moodName();
      mood = personaAndMood_.mood;
    }
    const std::string& energy = resolved_->moods[*mood].mood->energy;
    const std::string& speaker = effectivePersona();
    const PetRhythmRules::Speech voice = rules_.rhythm.speechOf(speaker);
    auto plan = std::make_shared<PetCompiledSpeech>(planRules, segment, request.frameStep, start, delay, speaker,
                                                    energy, streams_.speech, i == 0, i + 1 == n, voice.beatSpacing);
    plan->moodIndex = *mood;
    auto cap = planRules.mouth.caps.find(energy);
    // A persona's mouth opens more or less for the same voice, up to fully open.
    plan->mouthGain = voice.mouth;
    plan->mouthCap = std::min(1.0, (cap == planRules.mouth.caps.end() ? 1 : cap->second) * voice.mouth);
    if (!segment.aside.value_or(false)) {
      for (const auto& [name, position] : petSpeechExpressions(rules_, segment.text, segment.mood)) {
        auto action = rules_.actions.find(name);
        if (action == rules_.actions.end()) continue;  // a speech word naming no action plays nothing
        PetSpeechAction gesture;
        gesture.name = name;
        gesture.at = plan->begin + position * (plan->end - plan->begin);
        gesture.d = action->second.d;
        gesture.channels = action->second.channels;
        gesture.side = 1;
        if (i + 1 != n) gesture.until = plan->release;
        gesture.expression = action->second;
        plan->queue.push_back(std::move(gesture));
      }
    }
    std::stable_sort(plan->queue.begin(), plan->queue.end(),
                     [](const PetSpeechAction& a, const PetSpeechAction& b) { return a.at < b.at; });
    for (auto& gesture : plan->queue) {
      rulesPtr_->cache(gesture.channels);
      gesture.away = contains(planRules.awayActions, gesture.name);
      // Compiled and named now, so that starting the gesture allocates nothing.
      if (gesture.expression) {
        gesture.compiled = std::make_shared<const PetCompiledAction>(rules_.compileAction(*gesture.expression));
      } else {
        PetCompiledAction channelsOnly;
        channelsOnly.channels = rules_.compileChannels(gesture.channels, *rules_.slots.channels);
        gesture.compiled = std::make_shared<const PetCompiledAction>(std::move(channelsOnly));
      }
      name(gesture.name);
    }
    speech.plans.push_back(plan);
    start = plan->end;
    delay = request.gap ? *request.gap : resolved_->speechGap;
  }

  std::vector<const PetCompiledSpeech*> plans;
  for (const auto& plan : speech.plans) plans.push_back(plan.get());
  expressionTriggers_.recordReply(plans);

  const PetCompiledSpeech* spoken = nullptr;
  for (const auto& plan : speech.plans) {
    if (!plan->aside()) spoken = plan.get();
  }
  if (spoken) {
    speech.pendingHold = PendingHold{spoken->moodIndex, speech.plans.back()->release};
  } else {
    speech.pendingHold.reset();
  }
  actions_.burst.clear();
  std::erase_if(actions_.active, [&](const Active& a) { return a.reason == PetActionReason::speech || a.expression; });
  actions_.nextAction = std::max(actions_.nextAction, speech.plans.back()->release + resolved_->afterPause);
}

double PetIdleDirector::push(std::string_view actionName, double at, double side, PetActionReason reason,
                             const PetSpeechAction* planned) {
  const auto& variation = rules_.actionVariation;
  // The name kept is the rules' own, or the table's for a speech gesture
  // of the speech rules (entered when its plan was made).
  const auto known = resolved_->actions.find(actionName);
  const PetBodyRules::Action* action = known == resolved_->actions.end() ? nullptr : known->second;
  const std::string_view name = action ? known->first : this->name(actionName);
  std::shared_ptr<const PetCompiledAction> curve;
  if (planned && planned->compiled) {
    curve = planned->compiled;
  } else if (planned) {
    PetCompiledAction channelsOnly;
    channelsOnly.channels = rules_.compileChannels(planned->channels, *rules_.slots.channels);
    curve = std::make_shared<const PetCompiledAction>(std::move(channelsOnly));
  } else {
    if (!action) throw std::out_of_range("No action " + std::string(actionName));
    // The rules outlive every action they start.
    curve = std::shared_ptr<const PetCompiledAction>(rulesPtr_, &action->compiled);
  }
  const double base = planned ? planned->d : action->d;
  const bool expression = isExpressionAction(name);
  const bool varied = !expression && !isExpressionReason(reason) && reason != PetActionReason::speech &&
                      reason != PetActionReason::interaction && reason != PetActionReason::scripted;
  double d = base;
  double scale = 1;
  std::array<double, 3> peaks{};
  std::array<bool, 3> hasPeak{};
  bool blink = false;
  if (varied) {
    d = base * streams_.variation.between(variation.duration);
    scale = streams_.variation.between(variation.amplitude);
    // The formulas of "x", "y" and "z", when the action has them.
    std::array<const PetBodyExpression*, 3> formulas{};
    for (const auto& channel : curve->channels) {
      if (channel.slot <= PetLayerChannel::z) formulas[channel.slot] = &channel.expression;
    }
    const std::int64_t samples = variation.peakSamples;
    for (std::int64_t i = 0; i <= samples; ++i) {
      const double tau = samples > 0 ? base * static_cast<double>(i) / static_cast<double>(samples) : 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const double v = formulas[c] ? formulas[c]->evaluate(tau, base, side, 0) : 0;
        if (hasPeak[c]) {
          if (std::fabs(v) > std::fabs(peaks[c])) peaks[c] = v;
        } else if (v != 0) {
          peaks[c] = v;
          hasPeak[c] = true;
        }
      }
    }
    const double k = scale * motion_.body[BodyTarget::actionScale] * motion_.body[BodyTarget::amp] *
                     petSurroundingsFactors(rules_, controls_.surroundings).amplitude;
    double strength = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      if (hasPeak[c]) strength = std::max(strength, std::fabs(peaks[c] * k));
    }
    if (strength > variation.blinkThreshold) blink = streams_.variation.next() < variation.blinkChance;
  }

  Active entry;
  entry.name = name;
  entry.start = at;
  entry.side = side;
  entry.d = d;
  entry.curveDuration = base;
  entry.scale = scale;
  entry.curve = std::move(curve);
  entry.peaks = peaks;
  entry.hasPeak = hasPeak;
  entry.blink = blink;
  entry.reason = reason;
  entry.varied = varied;
  if (planned) entry.until = planned->until;
  entry.expression = expression;
  entry.away = contains(rules_.speechPlan.awayActions, name);
  actions_.active.push_back(std::move(entry));

  auto& recent = actions_.recent;
  recent.push_back(name);
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(0, rules_.bursts.recentCount));
  if (recent.size() > keep) recent.erase(recent.begin(), recent.begin() + static_cast<long>(recent.size() - keep));
  actions_.windowActions += 1;
  const double total = d + (varied ? variation.overshootDuration : 0);
  const std::string_view reasonName = petActionReasonName(reason);
  PetLayerEvent event{"pet.action", "debug", name};
  event.reason = reasonName;
  event.durationMs = total * 1000;
  recordBody(event);
  if (onAction_) onAction_(ActionEvent{name, reasonName, at, total});
  return total;
}

}  // namespace kw
