#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "support/base/Numeric.h"

namespace kw {

// Idle bursts, and all running actions, reactions and interaction channels
// combined into one additive layer.

namespace {

constexpr double pi = 3.14159265358979323846;

enum class Column { running, reaction, interaction };

bool isFaceKey(const std::string& key) {
  for (const auto& face : PetIdleDirector::faceKeys()) {
    if (face == key) return true;
  }
  return false;
}

bool isBodyChannel(const std::string& key) {
  for (const auto& channel : PetIdleDirector::channels()) {
    if (channel == key) return true;
  }
  return false;
}

double& slot(std::map<std::string, double>& layer, const std::string& key) {
  auto it = layer.find(key);
  if (it == layer.end()) it = layer.emplace(key, key == "eyes" ? 1.0 : 0.0).first;
  return it->second;
}

void apply(std::map<std::string, double>& layer, double& reactionWink, const std::string& keyIn, double v,
           Column column, double w, bool still) {
  std::string key = keyIn;
  if (still && column != Column::running) {
    if (isBodyChannel(key)) return;
    if (key == "toYou") key = "look";
  }
  if (key == "eyes") {
    slot(layer, key) *= v;
  } else if (key == "still") {
    double& value = slot(layer, key);
    value = column == Column::running ? std::min(value, v) : value + v;
  } else if (key == "wink") {
    if (column == Column::reaction) {
      reactionWink = std::max(reactionWink, v);
    } else {
      double& value = slot(layer, key);
      value = column == Column::running ? std::max(value, v) : value + v;
    }
  } else if (key == "toYou" || key == "look") {
    double& value = slot(layer, key);
    value = std::max(value, v);
  } else if (isFaceKey(key)) {
    slot(layer, key) += v;
  } else if (key == "rest") {
    if (column == Column::running) {
      slot(layer, key) += w * v;
    } else if (column == Column::interaction) {
      slot(layer, key) += v;
    }
  } else {
    slot(layer, key) += column == Column::running ? w * v : v;
  }
}

}  // namespace

void PetIdleDirector::burstsStep(FrameState& f, const PetInteractionInput& input) {
  const double t = f.t;
  const auto& bursts = rules.bursts;
  bool blocked = f.yielding || (input.carry && input.carry->active) || !reactionNames().empty();
  for (const auto& a : active) {
    if (a.reason.rfind("expression_", 0) == 0 && t >= a.start && t < a.start + a.d) blocked = true;
  }
  if (blocked || still || minimal_) burst.clear();
  if (quiet || still || minimal_ || blocked || t < nextAction) return;

  if (burst.empty()) {
    const std::vector<PetChain> chains = eligibleChains(t);
    const double r = scheduleR.next();
    if (r >= bursts.chainChance || chains.empty()) {
      std::vector<std::pair<std::int64_t, double>> counts;
      for (const auto& entry : bursts.counts) {
        if (entry.size() < 2) continue;
        counts.emplace_back(kw::clampedInt64(entry[0], 0, 64), entry[1]);
      }
      const std::int64_t size = counts.empty() ? 1 : scheduleR.weighted(counts);
      burst.assign(static_cast<std::size_t>(size), BurstStep{std::nullopt, "common_pool", std::nullopt});
    } else {
      const double draw = std::floor(scheduleR.next() * static_cast<double>(chains.size()));
      const auto index =
          static_cast<std::size_t>(kw::clampedInt64(draw, 0, static_cast<std::int64_t>(chains.size()) - 1));
      const PetChain& chain = chains[index];
      for (std::size_t k = 0; k < chain.steps.size(); ++k) {
        const auto& step = chain.steps[k];
        BurstStep planned;
        planned.name = step.kind == PetChainStep::Kind::fixed ? step.name : choose(step.choices, nullptr);
        planned.reason = "chain";
        if (chain.gaps && k < chain.gaps->size()) planned.gap = (*chain.gaps)[k];
        burst.push_back(std::move(planned));
      }
    }
  }
  if (burst.empty()) {
    nextAction = t + quietTime(f.factors.tempo);
    return;
  }

  BurstStep step = std::move(burst.front());
  burst.erase(burst.begin());
  std::string action;
  std::string reason = step.reason;
  if (step.name) {
    action = *step.name;
  } else {
    std::vector<std::pair<std::string, double>> sources;
    for (const auto& source : bursts.sources) sources.emplace_back(source.name, source.value);
    const std::string source = sources.empty() ? std::string("common_pool") : scheduleR.weighted(sources);
    if (source == "common_pool") {
      auto weights = rules.commonWeights.find(mood);
      action = choose(rules.commonPool, weights == rules.commonWeights.end() ? nullptr : &weights->second);
    } else if (source == "mood_pool") {
      action = choose(f.m->pool, f.m->poolWeights ? &*f.m->poolWeights : nullptr);
    } else {
      action = choose(f.p.pool, nullptr);
    }
    lastPoolAction = action;
    reason = source;
  }
  const double side = scheduleR.next() < rules.engine.actionSideChance ? -1 : 1;
  double d = 0;
  if (rules.actions.count(action)) d = push(action, t, side, reason, nullptr);
  const double pause =
      burst.empty() ? quietTime(f.factors.tempo) : scheduleR.between(step.gap ? *step.gap : bursts.gap);
  nextAction = t + d + pause;
}

void PetIdleDirector::actionLayer(FrameState& f) {
  const double t = f.t;
  const auto& variation = rules.actionVariation;
  f.layer = {{"x", 0},     {"y", 0},    {"z", 0},       {"lean", 0},  {"turn", 0}, {"slump", 0}, {"eyes", 1},
             {"mouth", 0}, {"ey", 0},   {"ex", 0},      {"brow", 0},  {"open", 0}, {"blush", 0}, {"asym", 0},
             {"wink", 0},  {"tear", 0}, {"shimmer", 0}, {"toYou", 0}, {"look", 0}, {"still", 1}};
  f.stickers.clear();

  std::erase_if(active, [&](const Active& a) {
    if (a.until && *a.until <= t) return true;
    return a.start <= t && t - a.start >= a.d + (a.varied ? variation.overshootDuration : 0);
  });

  if (!still && !minimal_) {
    const double baseWeight = f.factors.amplitude * bodyState.at("amp") * bodyState.at("actionScale");
    for (const auto& a : active) {
      if (t < a.start) continue;
      const double w = a.reason == "speech" ? 1 : baseWeight * a.scale;
      const double e = t - a.start;
      std::map<std::string, double> ch;
      if (e < a.d) {
        PetExpressionFrame frame = rules.evaluateAction(a.curve, e / a.d * a.curveDuration, a.curveDuration, a.side);
        for (const auto& [key, value] : frame.stickers) f.stickers[key] = value;
        ch = std::move(frame.channels);
        if (frame.weight) f.expressionFrames.push_back(std::move(frame));
        if (a.varied) {
          const double e2 = std::min(a.d, e + variation.eyeLead);
          auto ahead = rules.evaluate(a.curve.channels, a.curveDuration * e2 / a.d, a.curveDuration, a.side, 0);
          auto valueOf = [](const std::map<std::string, double>& map, const char* key) {
            auto it = map.find(key);
            return it == map.end() ? 0.0 : it->second;
          };
          f.leadX += w * (valueOf(ahead, "x") - valueOf(ch, "x"));
          f.leadY += w * (valueOf(ahead, "y") - valueOf(ch, "y"));
        }
        if (a.blink) {
          const double length = f.pf.blink * f.blinkDuration;
          if (e < length) {
            auto eyes = ch.find("eyes");
            const double open = eyes == ch.end() ? 1 : eyes->second;
            ch["eyes"] = open * (1 + std::sin(-pi * e / length));
          }
        }
      } else {
        const double q = (e - a.d) / variation.overshootDuration;
        for (const char* channel : {"x", "y", "z"}) {
          auto peak = a.peaks.find(channel);
          const double p = peak == a.peaks.end() ? 0 : peak->second;
          ch[channel] = (1 - q) * std::sin(q * pi) * -(variation.overshoot * p);
        }
      }
      if (a.reason == "speech") {
        if (auto x = ch.find("x"); x != ch.end()) f.speechX += x->second;
        if (auto y = ch.find("y"); y != ch.end()) f.speechY += y->second;
      }
      for (const auto& [key, value] : ch) apply(f.layer, f.reactionWink, key, value, Column::running, w, still);
    }
  }

  if (!minimal_) {
    f.reactionWink = f.layer["wink"];
    const std::string who = effectivePersona();
    for (std::size_t i = 0; i < events.size(); ++i) {
      const Event& event = events[i];
      auto found = rules.reactions.find(event.name);
      if (found == rules.reactions.end()) continue;
      const PetBodyRules::Reaction& reaction = found->second;
      const double e = t - event.at;
      if (!(e >= 0 && e < reaction.d)) continue;
      auto curveIt = reaction.by.find(who);
      if (!startedReactions.count(i)) {
        startedReactions.insert(i);
        NativePetBodyEvent logged("pet.reaction", "info", event.name);
        if (curveIt == reaction.by.end()) logged.reason = "fallback_cool-tsun";
        logged.durationMs = reaction.d * 1000;
        recordBody(std::move(logged));
      }
      if (curveIt == reaction.by.end()) curveIt = reaction.by.find("cool-tsun");
      if (curveIt == reaction.by.end()) continue;
      const PetBodyRules::Curve& curve = curveIt->second;
      for (const auto& [key, value] : rules.evaluate(curve.channels, e, reaction.d, 1, 0)) {
        apply(f.layer, f.reactionWink, key, value, Column::reaction, 1, still);
      }
      if (curve.stickers) {
        for (const auto& [key, value] : rules.evaluate(*curve.stickers, e, reaction.d, 1, 0)) {
          if (value > 0) f.stickers[key] = value;
        }
      }
      nextAction = std::max(nextAction, t + rules.engine.reactionPause);
    }

    for (const auto& [key, value] : f.io.channels) {
      apply(f.layer, f.reactionWink, key, value, Column::interaction, 1, still);
    }
    for (const auto& [key, value] : f.io.stickers) f.stickers[key] = value;
    if (f.yielding) nextAction = std::max(nextAction, t + rules.engine.reactionPause);
  }
}

}  // namespace kw
