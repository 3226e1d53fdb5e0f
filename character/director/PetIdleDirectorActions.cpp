#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "support/base/Numeric.h"

// Idle bursts, and all running actions, reactions and interaction channels
// combined into one additive layer.

namespace kw {

namespace {

constexpr double pi = 3.14159265358979323846;

using Channel = PetLayerChannel;
using Combine = PetIdleDirector::Resolved::Combine;

enum class Column { running, reaction, interaction };

// One value joins the action layer by the combination table: openness
// multiplies, "still" takes the smallest of running actions and adds up
// otherwise, a reaction's wink goes beside the layer, the gaze weights take
// the strongest ask, face keys add, and the body channels (and any other
// key) add with the running action's weight. While still, reactions and
// interaction channels leave the body alone and "toYou" only turns the eyes.
void combine(const PetIdleDirector::Resolved& resolved, std::vector<double>& layer, double& reactionWink, PetSlot slot,
             double v, Column column, double w, bool still) {
  if (still && column != Column::running) {
    if (resolved.bodyChannel[slot]) return;
    if (slot == Channel::toYou) slot = Channel::look;
  }
  double& value = layer[slot];
  switch (resolved.combine[slot]) {
    case Combine::eyes:
      value *= v;
      break;
    case Combine::still:
      value = column == Column::running ? std::min(value, v) : value + v;
      break;
    case Combine::wink:
      if (column == Column::reaction) {
        reactionWink = std::max(reactionWink, v);
      } else {
        value = column == Column::running ? std::max(value, v) : value + v;
      }
      break;
    case Combine::gazeWeight:
      value = std::max(value, v);
      break;
    case Combine::face:
      value += v;
      break;
    case Combine::rest:
      if (column == Column::running) {
        value += w * v;
      } else if (column == Column::interaction) {
        value += v;
      }
      break;
    case Combine::other:
      value += column == Column::running ? w * v : v;
      break;
  }
}

// The value of `slot` among the (slot, value) pairs, or `absent`.
double valueOf(const std::vector<std::pair<PetSlot, double>>& values, PetSlot slot, double absent) {
  for (const auto& [key, value] : values) {
    if (key == slot) return value;
  }
  return absent;
}

}  // namespace

void PetIdleDirector::burstsStep(FrameState& f, const PetInteractionInput& input) {
  const double t = f.t;
  const auto& bursts = rules_.bursts;
  auto& actions = actions_;
  const bool still = controls_.still;
  const bool minimal = controls_.minimal;
  bool blocked = f.yielding || (input.carry && input.carry->active) || reacting();
  for (const auto& a : actions.active) {
    if (isExpressionReason(a.reason) && t >= a.start && t < a.start + a.d) blocked = true;
  }
  if (blocked || still || minimal) actions.burst.clear();
  if (controls_.quiet || still || minimal || blocked || t < actions.nextAction) return;

  if (actions.burst.empty()) {
    const std::vector<const PetChain*>& chains = eligibleChains(t);
    const double r = streams_.schedule.next();
    if (r >= bursts.chainChance || chains.empty()) {
      const auto& sizes = resolved_->burstSizes;
      const std::int64_t size = sizes.empty() ? 1 : sizes[streams_.schedule.weightedIndex(resolved_->burstSizeWeights)];
      actions.burst.assign(static_cast<std::size_t>(size),
                           BurstStep{std::nullopt, PetActionReason::commonPool, nullptr});
    } else {
      const double draw = std::floor(streams_.schedule.next() * static_cast<double>(chains.size()));
      const auto index =
          static_cast<std::size_t>(kw::clampedInt64(draw, 0, static_cast<std::int64_t>(chains.size()) - 1));
      const PetChain& chain = *chains[index];
      for (std::size_t k = 0; k < chain.steps.size(); ++k) {
        const auto& step = chain.steps[k];
        BurstStep planned;
        planned.name = step.kind == PetChainStep::Kind::fixed ? std::string_view(step.name) : choose(step.choices, nullptr);
        planned.reason = PetActionReason::chain;
        if (chain.gaps && k < chain.gaps->size()) planned.gap = &(*chain.gaps)[k];
        actions.burst.push_back(std::move(planned));
      }
    }
  }
  if (actions.burst.empty()) {
    actions.nextAction = t + quietTime(f.factors.tempo);
    return;
  }

  BurstStep step = std::move(actions.burst.front());
  actions.burst.erase(actions.burst.begin());
  std::string_view action;
  PetActionReason reason = step.reason;
  if (step.name) {
    action = *step.name;
  } else {
    const auto& sources = resolved_->sourceReasons;
    const PetActionReason source = sources.empty() ? PetActionReason::commonPool
                                                   : sources[streams_.schedule.weightedIndex(resolved_->sourceWeights)];
    if (source == PetActionReason::commonPool) {
      action = choose(rules_.commonPool, resolved_->moods[personaAndMood_.mood].commonWeights);
    } else if (source == PetActionReason::moodPool) {
      const PetBodyRules::Mood& m = *f.m->mood;
      action = choose(m.pool, m.poolWeights ? &*m.poolWeights : nullptr);
    } else {
      action = choose(f.p->pool, nullptr);
    }
    actions.lastPoolAction = action;
    reason = source;
  }
  const double side = streams_.schedule.next() < rules_.engine.actionSideChance ? -1 : 1;
  double d = 0;
  if (actionNamed(action)) d = push(action, t, side, reason, nullptr);
  const double pause =
      actions.burst.empty() ? quietTime(f.factors.tempo) : streams_.schedule.between(step.gap ? *step.gap : bursts.gap);
  actions.nextAction = t + d + pause;
}

void PetIdleDirector::actionLayer(FrameState& f) {
  const double t = f.t;
  const auto& variation = rules_.actionVariation;
  const Resolved& resolved = *resolved_;
  auto& actions = actions_;
  const bool still = controls_.still;
  const bool minimal = controls_.minimal;
  auto& layer = f.layer;
  std::fill(layer.begin(), layer.end(), 0.0);
  layer[Channel::eyes] = 1;
  layer[Channel::still] = 1;
  f.stickers.clear();
  f.expressionFrames.clear();

  std::erase_if(actions.active, [&](const Active& a) {
    if (a.until && *a.until <= t) return true;
    return a.start <= t && t - a.start >= a.d + (a.varied ? variation.overshootDuration : 0);
  });

  if (!still && !minimal) {
    const double baseWeight =
        f.factors.amplitude * motion_.body[BodyTarget::amp] * motion_.body[BodyTarget::actionScale];
    auto& ch = channelValues_;
    for (const auto& a : actions.active) {
      if (t < a.start) continue;
      const double w = a.reason == PetActionReason::speech ? 1 : baseWeight * a.scale;
      const double e = t - a.start;
      ch.clear();
      if (e < a.d) {
        const PetCompiledAction& curve = *a.curve;
        const PetExpressionFrame frame =
            PetExpressionFrame::of(curve, e / a.d * a.curveDuration, a.curveDuration, a.side);
        frame.stickers([&](PetSlot slot, double value) { f.stickers.set(slot, value); });
        frame.channels([&](PetSlot slot, double value) { ch.emplace_back(slot, value); });
        if (frame.weight) f.expressionFrames.push_back(frame);
        if (a.varied) {
          const double e2 = std::min(a.d, e + variation.eyeLead);
          const double ahead = a.curveDuration * e2 / a.d;
          double aheadX = 0;
          double aheadY = 0;
          for (const auto& channel : curve.channels) {
            if (channel.slot == Channel::x) aheadX = channel.expression.evaluate(ahead, a.curveDuration, a.side, 0);
            if (channel.slot == Channel::y) aheadY = channel.expression.evaluate(ahead, a.curveDuration, a.side, 0);
          }
          f.leadX += w * (aheadX - valueOf(ch, Channel::x, 0));
          f.leadY += w * (aheadY - valueOf(ch, Channel::y, 0));
        }
        if (a.blink) {
          const double length = f.pf.blink * f.blinkDuration;
          if (e < length) {
            const double open = valueOf(ch, Channel::eyes, 1);
            const double closed = open * (1 + std::sin(-pi * e / length));
            auto eyes =
                std::find_if(ch.begin(), ch.end(), [](const auto& entry) { return entry.first == Channel::eyes; });
            if (eyes == ch.end()) {
              ch.emplace_back(Channel::eyes, closed);
            } else {
              eyes->second = closed;
            }
          }
        }
      } else {
        const double q = (e - a.d) / variation.overshootDuration;
        for (PetSlot channel : {Channel::x, Channel::y, Channel::z}) {
          const double p = a.hasPeak[channel] ? a.peaks[channel] : 0;
          ch.emplace_back(channel, (1 - q) * std::sin(q * pi) * -(variation.overshoot * p));
        }
      }
      if (a.reason == PetActionReason::speech) {
        for (const auto& [slot, value] : ch) {
          if (slot == Channel::x) f.speechX += value;
          if (slot == Channel::y) f.speechY += value;
        }
      }
      for (const auto& [slot, value] : ch)
        combine(resolved, layer, f.reactionWink, slot, value, Column::running, w, still);
    }
  }

  if (!minimal) {
    f.reactionWink = layer[Channel::wink];
    const PersonaIndex who = effectivePersonaIndex();
    for (auto& scheduled : actions.events) {
      if (!scheduled.reaction) continue;
      const PetBodyRules::Reaction& reaction = *scheduled.reaction->reaction;
      const double e = t - scheduled.at;
      if (!(e >= 0 && e < reaction.d)) continue;
      const PetBodyRules::Curve* curve = scheduled.reaction->byPersona[who];
      if (!scheduled.started) {
        scheduled.started = true;
        PetLayerEvent logged{"pet.reaction", "info", scheduled.name};
        if (!curve) logged.reason = "fallback_cool-tsun";
        logged.durationMs = reaction.d * 1000;
        recordBody(logged);
      }
      if (!curve) curve = scheduled.reaction->fallback;
      if (!curve) continue;
      for (const auto& channel : curve->compiled.channels) {
        const double value = channel.expression.evaluate(e, reaction.d, 1, 0);
        combine(resolved, layer, f.reactionWink, channel.slot, value, Column::reaction, 1, still);
      }
      for (const auto& sticker : curve->compiled.stickers) {
        const double value = sticker.expression.evaluate(e, reaction.d, 1, 0);
        if (value > 0) f.stickers.set(sticker.slot, value);
      }
      actions.nextAction = std::max(actions.nextAction, t + rules_.engine.reactionPause);
    }

    f.io.channels.forEach([&](PetSlot slot, double value) {
      combine(resolved, layer, f.reactionWink, slot, value, Column::interaction, 1, still);
    });
    f.io.stickers.forEach([&](PetSlot slot, double value) { f.stickers.set(slot, value); });
    if (f.yielding) actions.nextAction = std::max(actions.nextAction, t + rules_.engine.reactionPause);
  }
}

}  // namespace kw
