#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirector.h"
#include "character/director/PetSpeechExpressions.h"
#include "character/layers/PetSurroundingsFactors.h"

namespace kw {

// Speech planning and `push`, the one way an action starts.

namespace {

[[noreturn]] void invalidPlan() { throw PetBodyExpression::Failure::invalid("Invalid speech plan"); }

}  // namespace

double PetIdleDirector::speechDuration(const std::string& key) const { return rules.speechPlan.duration.at(key); }

void PetIdleDirector::planSpeech(const PetSpeechRequest& request) {
  std::vector<PetSpeechSegment> segments;
  if (request.segments) {
    segments = *request.segments;
  } else {
    PetSpeechSegment single;
    single.text = request.text.value_or("");
    single.mood = request.mood.value_or(mood);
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

  speechPlans.clear();
  speechCancellation.reset();
  loggedSpeechPart.reset();

  double start = request.startAt;
  double delay = request.audioDelay;
  const std::size_t n = segments.size();
  for (std::size_t i = 0; i < n; ++i) {
    PetSpeechSegment segment = segments[i];
    if (!rules.findMood(segment.mood)) segment.mood = mood;
    const std::string energy = rules.findMood(segment.mood)->energy;
    const std::string speaker = effectivePersona();
    auto plan = std::make_shared<PetCompiledSpeech>(rules.speechPlan, segment, request.frameStep, start, delay, speaker,
                                                    energy, speechR, i == 0, i + 1 == n);
    if (!segment.aside.value_or(false)) {
      for (const auto& [name, position] : petSpeechExpressions(rules, segment.text, segment.mood)) {
        auto action = rules.actions.find(name);
        if (action == rules.actions.end()) continue;  // a speech word naming no action plays nothing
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
    for (const auto& gesture : plan->queue) rulesPtr->cache(gesture.channels);
    speechPlans.push_back(plan);
    start = plan->end;
    delay = request.gap ? *request.gap : speechDuration("gap");
  }

  std::vector<const PetCompiledSpeech*> plans;
  for (const auto& plan : speechPlans) plans.push_back(plan.get());
  expressionTriggers.recordReply(plans);

  const PetCompiledSpeech* spoken = nullptr;
  for (const auto& plan : speechPlans) {
    if (!plan->aside()) spoken = plan.get();
  }
  if (spoken) {
    pendingHold = PendingHold{spoken->segment.mood, speechPlans.back()->release};
  } else {
    pendingHold.reset();
  }
  burst.clear();
  std::erase_if(active, [&](const Active& a) { return a.reason == "speech" || isExpressionAction(a.name); });
  nextAction = std::max(nextAction, speechPlans.back()->release + speechDuration("afterPause"));
}

double PetIdleDirector::push(const std::string& name, double at, double side, const std::string& reason,
                             const PetSpeechAction* planned) {
  const auto& variation = rules.actionVariation;
  PetBodyRules::Action curve;
  if (planned) {
    if (planned->expression) {
      curve = *planned->expression;
    } else {
      curve.d = planned->d;
      curve.channels = planned->channels;
    }
  } else {
    curve = rules.actions.at(name);
  }
  const double base = planned ? planned->d : rules.actions.at(name).d;
  const bool varied = !isExpressionAction(name) && reason.rfind("expression_", 0) != 0 && reason != "speech" &&
                      reason != "interaction" && reason != "scripted";
  double d = base;
  double scale = 1;
  std::map<std::string, double> peaks;
  bool blink = false;
  if (varied) {
    d = base * variationR.between(variation.duration);
    scale = variationR.between(variation.amplitude);
    const std::int64_t samples = variation.peakSamples;
    for (std::int64_t i = 0; i <= samples; ++i) {
      const double tau = samples > 0 ? base * static_cast<double>(i) / static_cast<double>(samples) : 0;
      for (const char* channel : {"x", "y", "z"}) {
        auto text = curve.channels.find(channel);
        double v = 0;
        if (text != curve.channels.end()) {
          const PetBodyExpression* expression = rules.compiled(text->second);
          v = expression ? expression->evaluate(tau, base, side, 0) : 0;
        }
        auto stored = peaks.find(channel);
        if (stored != peaks.end()) {
          if (std::fabs(v) > std::fabs(stored->second)) stored->second = v;
        } else if (v != 0) {
          peaks.emplace(channel, v);
        }
      }
    }
    const double k = scale * bodyState.at("actionScale") * bodyState.at("amp") *
                     petSurroundingsFactors(rules, surroundings).amplitude;
    double strength = 0;
    for (const auto& [channel, peak] : peaks) strength = std::max(strength, std::fabs(peak * k));
    if (strength > variation.blinkThreshold) blink = variationR.next() < variation.blinkChance;
  }

  Active entry;
  entry.name = name;
  entry.start = at;
  entry.side = side;
  entry.d = d;
  entry.curveDuration = base;
  entry.scale = scale;
  entry.curve = std::move(curve);
  entry.peaks = std::move(peaks);
  entry.blink = blink;
  entry.reason = reason;
  entry.varied = varied;
  if (planned) entry.until = planned->until;
  active.push_back(std::move(entry));

  recent.push_back(name);
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(0, rules.bursts.recentCount));
  if (recent.size() > keep) recent.erase(recent.begin(), recent.begin() + static_cast<long>(recent.size() - keep));
  windowActions += 1;
  const double total = d + (varied ? variation.overshootDuration : 0);
  NativePetBodyEvent event("pet.action", "debug", name);
  event.reason = reason;
  event.durationMs = total * 1000;
  recordBody(std::move(event));
  if (onAction) onAction(ActionEvent{name, reason, at, total});
  return total;
}

}  // namespace kw
