#include "tools/petmotion/PetMotionStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kw {

namespace {

struct Span {
  double from = 0;
  double to = 0;
  bool holds(double t) const { return t >= from - 1e-9 && t < to - 1e-9; }
};

// The spans of the steps of these kinds, each lengthened by `after`; with
// `after` a step of no length (a tap) makes a span too.
std::vector<Span> spansOf(const PetMotionTimeline& timeline, std::initializer_list<const char*> kinds,
                          double after = 0) {
  std::vector<Span> spans;
  for (const auto& step : timeline.steps) {
    for (const char* kind : kinds) {
      const double to = std::max(step.to, step.from + step.seconds) + after;
      if (step.kind == kind && to > step.from) spans.push_back({step.from, to});
    }
  }
  return spans;
}

const Span* spanAt(const std::vector<Span>& spans, double t) {
  for (const auto& span : spans) {
    if (span.holds(t)) return &span;
  }
  return nullptr;
}

double pre(const PetMotionFrame& frame, const std::string& key) {
  const auto it = frame.pre.find(key);
  return it == frame.pre.end() ? 0 : it->second;
}

double post(const PetMotionFrame& frame, const std::string& key) {
  const auto it = frame.post.find(key);
  return it == frame.post.end() ? 0 : it->second;
}

// A touch cuts the running gestures off: a tap or the start of a headpat
// (which other personas answer with a reaction), or any touch the character
// answers with an expression.
bool touchCut(const PetMotionFrame& frame, const PetMotionTimeline& timeline) {
  const double half = 0.5 / timeline.fps;
  for (const auto& step : timeline.steps) {
    if ((step.kind == "tap" || step.kind == "headpat") && std::fabs(frame.t - step.from) < half) return true;
  }
  return std::any_of(frame.events.begin(), frame.events.end(), [](const NativePetBodyEvent& e) {
    return e.event == "pet.action" && e.reason == "expression_touch";
  });
}

// The mood in force at `t`: the timeline's, changed by its "mood" steps.
std::string moodAt(const PetMotionTimeline& timeline, double t) {
  std::string mood = timeline.mood;
  double latest = -1;
  for (const auto& step : timeline.steps) {
    if (step.kind == "mood" && step.from <= t && step.from >= latest) {
      mood = step.text;
      latest = step.from;
    }
  }
  return mood;
}

double mouthCap(const PetBodyRules& rules, const std::string& mood) {
  const PetBodyRules::Mood* entry = rules.findMood(mood);
  if (entry == nullptr) entry = rules.findMood("neutral");
  if (entry == nullptr) return 1;
  const auto& caps = rules.speechPlan.mouth.caps;
  const auto it = caps.find(entry->energy);
  return it == caps.end() ? 1 : it->second;
}

void speech(PetMotionStats& stats, const PetBodyRules& rules, const PetMotionTimeline& timeline,
            const std::vector<PetMotionFrame>& frames) {
  double spacingSum = 0;
  int spacings = 0;
  for (const auto& step : timeline.steps) {
    if (step.kind != "say") continue;
    const Span audio{step.from + petMotionAudioDelay, step.from + petMotionAudioDelay + step.seconds};
    stats.audioSeconds += step.seconds;
    const double cap = mouthCap(rules, moodAt(timeline, step.from));
    std::vector<double> beats;
    for (const auto& frame : frames) {
      if (audio.holds(frame.t)) {
        const double open = pre(frame, "ParamMouthOpenY");
        if (open > 0) {
          stats.mouthMean += open;
          stats.mouthPeak = std::max(stats.mouthPeak, open);
        }
        if (open > 0) ++stats.openFrames;
        if (open > 0 && open >= cap - petMotionNearCap) ++stats.nearCapFrames;
      }
      // A beat starts half its length before the stress it marks, so it
      // may start before the audio; anything up to a second after the
      // audio ends still belongs to this reply.
      if (frame.t < step.from - 1e-9 || frame.t >= audio.to + 1) continue;
      for (const auto& event : frame.events) {
        if (event.event != "pet.action" || !event.kind) continue;
        if (*event.kind == "speechNod") ++stats.nods;
        if (*event.kind == "speechTilt") ++stats.tilts;
        if (*event.kind == "speechNod" || *event.kind == "speechTilt") beats.push_back(frame.t);
      }
    }
    for (std::size_t i = 1; i < beats.size(); ++i) {
      const double gap = beats[i] - beats[i - 1];
      stats.minBeatSpacing = spacings == 0 ? gap : std::min(stats.minBeatSpacing, gap);
      spacingSum += gap;
      ++spacings;
    }
  }
  if (spacings > 0) stats.meanBeatSpacing = spacingSum / spacings;
  if (stats.openFrames > 0) stats.mouthMean /= stats.openFrames;
}

void taps(PetMotionStats& stats, const PetBodyRules& rules, const PetMotionTimeline& timeline,
          const std::vector<PetMotionFrame>& frames) {
  std::vector<double> times;
  for (const auto& step : timeline.steps) {
    if (step.kind == "tap") times.push_back(step.from);
  }
  std::sort(times.begin(), times.end());
  const double window = rules.expressionRules.touch.tapWindow;
  for (std::size_t i = 0; i < times.size();) {
    std::size_t j = i + 1;
    while (j < times.size() && times[j] - times[j - 1] <= window) ++j;
    if (j - i >= 2) {
      PetMotionStats::TapBurst burst{times[i], times[j - 1], static_cast<int>(j - i), {}, {}};
      const double frameStep = 1 / timeline.fps;
      const PetMotionFrame* first = nullptr;
      for (const auto& frame : frames) {
        if (frame.t >= burst.from - 1e-6) {
          first = &frame;
          break;
        }
      }
      for (std::size_t k = i; k < j && first != nullptr; ++k) {
        const double until = k + 1 < j ? times[k + 1] : times[k] + petMotionTapSettle;
        double swing = 0;
        for (const auto& frame : frames) {
          if (frame.t < times[k] - 1e-6 || frame.t >= until - 1e-6) continue;
          for (const char* channel : {"ParamAngleX", "ParamAngleY", "ParamAngleZ"}) {
            swing = std::max(swing, std::fabs(pre(frame, channel) - pre(*first, channel)));
          }
        }
        burst.headSwing.push_back(swing);
      }
      for (const auto& frame : frames) {
        if (frame.t < burst.from - 1e-6 || frame.t > burst.to + frameStep) continue;
        for (const auto& event : frame.events) {
          if (event.event == "pet.action" && event.reason == "expression_touch" && event.kind) {
            burst.responses.push_back(*event.kind);
          } else if (event.event == "pet.reaction" && event.kind) {
            burst.responses.push_back("reaction:" + *event.kind);
          }
        }
      }
      stats.tapBursts.push_back(std::move(burst));
    }
    i = j;
  }
}

// Half the range of the lean, and the lag at which the lean best repeats
// itself (the highest peak of its autocorrelation after it has turned
// negative; a later lag must be clearly better, so that a whole multiple of
// the period does not win by rounding), with how alike the repetition is.
void dozeLean(PetMotionStats& stats, const PetMotionTimeline& timeline, const std::vector<PetMotionFrame>& frames) {
  // The first seconds of a span still blend from what came before.
  constexpr double settle = 2;
  const auto spans = spansOf(timeline, {"away", "dozing"});
  std::vector<double> lean;
  for (const auto& frame : frames) {
    const Span* span = spanAt(spans, frame.t);
    if (span != nullptr && frame.t >= span->from + settle) lean.push_back(post(frame, "ParamBodyAngleZ1"));
  }
  stats.dozeSeconds = static_cast<double>(lean.size()) / timeline.fps;
  if (lean.size() < 4) return;
  const auto [low, high] = std::minmax_element(lean.begin(), lean.end());
  stats.dozeLeanAmplitude = (*high - *low) / 2;
  double mean = 0;
  for (double v : lean) mean += v;
  mean /= static_cast<double>(lean.size());
  for (double& v : lean) v -= mean;
  auto correlation = [&](std::size_t lag) {
    double sum = 0, first = 0, second = 0;
    for (std::size_t i = 0; i + lag < lean.size(); ++i) {
      sum += lean[i] * lean[i + lag];
      first += lean[i] * lean[i];
      second += lean[i + lag] * lean[i + lag];
    }
    return first > 0 && second > 0 ? sum / std::sqrt(first * second) : 0.0;
  };
  bool negative = false;
  double best = 0;
  std::size_t bestLag = 0;
  for (std::size_t lag = 1; lag < lean.size() / 2; ++lag) {
    const double r = correlation(lag);
    if (r < 0) negative = true;
    if (negative && r > best + 0.02) {
      best = r;
      bestLag = lag;
    }
  }
  if (bestLag > 0) {
    stats.dozeLeanPeriod = static_cast<double>(bestLag) / timeline.fps;
    stats.dozeLeanRegularity = best;
  }
}

// The length of each breath in the mood the run starts with, after the
// first seconds that still settle: the times the breath parameter rises
// through the middle of its range, and the spans between them.
void breaths(PetMotionStats& stats, const PetMotionTimeline& timeline, const std::vector<PetMotionFrame>& frames) {
  constexpr double settle = 2;
  std::vector<const PetMotionFrame*> span;
  for (const auto& frame : frames) {
    if (frame.t < settle) continue;
    if (moodAt(timeline, frame.t) != timeline.mood) break;
    span.push_back(&frame);
  }
  if (span.size() < 4) return;
  double low = pre(*span.front(), "Breath"), high = low;
  for (const auto* frame : span) {
    low = std::min(low, pre(*frame, "Breath"));
    high = std::max(high, pre(*frame, "Breath"));
  }
  if (!(high > low)) return;
  const double middle = (low + high) / 2;
  std::vector<double> rises;
  for (std::size_t i = 1; i < span.size(); ++i) {
    const double a = pre(*span[i - 1], "Breath") - middle;
    const double b = pre(*span[i], "Breath") - middle;
    if (a < 0 && b >= 0) rises.push_back(span[i - 1]->t + (span[i]->t - span[i - 1]->t) * (-a / (b - a)));
  }
  if (rises.size() < 2) return;
  std::vector<double> periods;
  for (std::size_t i = 1; i < rises.size(); ++i) periods.push_back(rises[i] - rises[i - 1]);
  double mean = 0;
  for (double p : periods) mean += p;
  mean /= static_cast<double>(periods.size());
  double variance = 0;
  for (double p : periods) variance += (p - mean) * (p - mean);
  stats.breaths = static_cast<int>(periods.size());
  stats.breathPeriodMean = mean;
  stats.breathPeriodSD = std::sqrt(variance / static_cast<double>(periods.size()));
}

std::string format(const char* pattern, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, a);
  return buffer;
}

}  // namespace

PetMotionStats petMotionStats(const PetBodyRules& rules, const PetMotionTimeline& timeline,
                              const std::vector<PetMotionFrame>& frames, const PetMotionLimbNames& limbs) {
  PetMotionStats stats;
  stats.persona = timeline.persona;
  speech(stats, rules, timeline, frames);
  taps(stats, rules, timeline, frames);
  dozeLean(stats, timeline, frames);

  for (const auto& [name, reaction] : rules.reactions) {
    if (!reaction.by.contains(timeline.persona)) stats.reactionsWithoutCurve.push_back(name);
  }
  const auto typing = spansOf(timeline, {"typing"});
  const auto away = spansOf(timeline, {"away"});
  const auto userSpans = spansOf(timeline, {"tap", "headpat", "carry", "say", "react"}, petMotionUserSettle);
  const double frameStep = 1 / timeline.fps;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const PetMotionFrame& frame = frames[i];
    for (const auto& event : frame.events) {
      if (event.event == "pet.reaction" && event.kind) {
        stats.reactions.push_back({*event.kind, frame.t, event.reason.value_or("").starts_with("fallback")});
      }
      if (event.event == "pet.action" && event.kind == "browFlash" && event.reason == "greet") {
        if (const Span* span = spanAt(away, frame.t)) stats.awayGreetings.push_back(frame.t - span->from);
      }
    }
    for (const auto& event : frame.events) {
      if (event.event == "pet.action" && event.kind == "browFlash" && event.reason == "greet") ++stats.greetings;
      const bool limbEvent = event.event.starts_with("pet.limb");
      const bool limbAction = event.event == "pet.action" && event.kind &&
                              std::find(limbs.names.begin(), limbs.names.end(), *event.kind) != limbs.names.end();
      if (limbEvent || limbAction) stats.limbActionsPerMinute += 1;
    }
    if (i > 0) {
      for (const char* channel : {"ParamBodyAngleX", "ParamBodyAngleY", "ParamBodyAngleZ1"}) {
        stats.bodyTravelPerMinute += std::fabs(post(frame, channel) - post(frames[i - 1], channel));
      }
    }
    if (spanAt(typing, frame.t) != nullptr) {
      stats.typingSeconds += frameStep;
      if (frame.gaze == "work") stats.typingOnWork += frameStep;
    }
    stats.gazeSeconds[frame.gaze] += frameStep;
    // The work point lies wherever the user's window is; only the rules'
    // fixed targets tell whether the gaze keeps to one side.
    if (frame.gaze != "you" && frame.gaze != "work") {
      const auto it = rules.gaze.find(frame.gaze);
      const double x = it == rules.gaze.end() ? 0 : it->second.x;
      if (x < 0) stats.gazeLeftSeconds += frameStep;
      if (x > 0) stats.gazeRightSeconds += frameStep;
    }
    const bool fast = frame.fps > rules.frameRate.rest;
    const bool user = spanAt(userSpans, frame.t) != nullptr;
    stats.seconds += frameStep;
    if (fast) stats.fastSeconds += frameStep;
    if (!user) stats.idleSeconds += frameStep;
    if (fast && !user) stats.fastIdleSeconds += frameStep;
    if (i > 0 && frame.fps != frames[i - 1].fps) ++stats.rateChanges;
    if (i == 0 || touchCut(frame, timeline)) continue;
    for (const char* channel : {"ParamAngleX", "ParamAngleY", "ParamAngleZ"}) {
      const double step = std::fabs(pre(frame, channel) - pre(frames[i - 1], channel));
      if (step > stats.headStep) {
        stats.headStep = step;
        stats.headStepAt = frame.t;
        stats.headStepChannel = channel;
      }
    }
  }
  if (stats.typingSeconds > 0) stats.typingOnWork /= stats.typingSeconds;
  if (stats.seconds > 0) {
    stats.bodyTravelPerMinute *= 60 / stats.seconds;
    stats.limbActionsPerMinute *= 60 / stats.seconds;
    stats.greetingsPerFiveMinutes = stats.greetings * 300 / stats.seconds;
  }
  breaths(stats, timeline, frames);
  return stats;
}

std::string petMotionStatsText(const PetMotionStats& stats) {
  auto percent = [](double part, double whole) { return whole > 0 ? format("%.0f%%", 100 * part / whole) : "-"; };
  std::string out = stats.persona + "\n";
  out += "  mouth       " + std::to_string(stats.openFrames) + " open frames while speaking, " +
         std::to_string(stats.nearCapFrames) + " (" + percent(stats.nearCapFrames, stats.openFrames) +
         ") at or near the cap\n";
  const int beats = stats.nods + stats.tilts;
  out += "  beats       " + std::to_string(beats) + " in " + format("%.1f s", stats.audioSeconds) + " of speech (" +
         (stats.audioSeconds > 0 ? format("%.2f/s", beats / stats.audioSeconds) : "-") +
         "): " + std::to_string(stats.nods) + " nods, " + std::to_string(stats.tilts) + " tilts; spacing min " +
         format("%.2f s", stats.minBeatSpacing) + ", mean " + format("%.2f s", stats.meanBeatSpacing) + "\n";
  out += "  reactions  ";
  if (stats.reactions.empty()) out += " none";
  for (const auto& reaction : stats.reactions) {
    out += " " + reaction.name + format("@%.1f", reaction.t) + (reaction.fellBack ? " (fell back)" : "");
  }
  out += "\n              without a curve of its own:";
  if (stats.reactionsWithoutCurve.empty()) out += " none";
  for (const auto& name : stats.reactionsWithoutCurve) out += " " + name;
  out += "\n";
  for (const auto& burst : stats.tapBursts) {
    out +=
        "  taps        " + std::to_string(burst.taps) + format(" taps %.1f", burst.from) + format("-%.1f s:", burst.to);
    for (const auto& response : burst.responses) out += " " + response;
    out += "\n              head swing per tap:";
    for (double swing : burst.headSwing) out += format(" %.1f", swing);
    out += " deg\n";
  }
  out += "  doze lean   " + format("%.1f s: ", stats.dozeSeconds) + "amplitude " +
         format("%.2f deg", stats.dozeLeanAmplitude) + ", period " +
         (stats.dozeLeanPeriod > 0 ? format("%.2f s", stats.dozeLeanPeriod) : "none") + ", regularity " +
         format("%.2f", stats.dozeLeanRegularity) + "\n";
  out += "  typing      " + format("%.1f s, ", stats.typingSeconds) + "gaze on the work point " +
         percent(stats.typingOnWork, 1) + "\n";
  out += "  greetings   " + std::to_string(stats.awayGreetings.size()) + " while the user is away";
  for (double seconds : stats.awayGreetings) out += format(" (after %.1f s)", seconds);
  out += "\n";
  double total = 0;
  for (const auto& [name, seconds] : stats.gazeSeconds) total += seconds;
  out += "  gaze        " + std::to_string(stats.gazeSeconds.size()) + " targets:";
  for (const auto& [name, seconds] : stats.gazeSeconds) out += " " + name + " " + percent(seconds, total);
  const double aside = stats.gazeLeftSeconds + stats.gazeRightSeconds;
  out += "; fixed targets " + percent(stats.gazeLeftSeconds, aside) + " left, " +
         percent(stats.gazeRightSeconds, aside) + " right\n";
  out += "  head step   " + format("%.2f deg ", stats.headStep) + "(" + stats.headStepChannel + ") at " +
         format("%.2f s", stats.headStepAt) + "\n";
  out += "  frame rate  above rest " + percent(stats.fastSeconds, stats.seconds) + " of the time, " +
         percent(stats.fastIdleSeconds, stats.idleSeconds) + " of it at rest; " + std::to_string(stats.rateChanges) +
         " changes\n";
  out += "  body        " + format("%.1f deg/min", stats.bodyTravelPerMinute) + " of body-angle travel, " +
         format("%.2f limb actions/min", stats.limbActionsPerMinute) + "\n";
  out += "  breath      " + std::to_string(stats.breaths) + " breaths, period mean " +
         format("%.2f s", stats.breathPeriodMean) + ", sd " + format("%.2f s", stats.breathPeriodSD) + "\n";
  out += "  greeting    " + std::to_string(stats.greetings) + " brow flashes, " +
         format("%.1f per 5 min", stats.greetingsPerFiveMinutes) + "\n";
  out += "  speech      " +
         (stats.audioSeconds > 0 ? format("%.2f beats/s", (stats.nods + stats.tilts) / stats.audioSeconds) : "-") +
         ", mouth mean " + format("%.2f", stats.mouthMean) + ", peak " + format("%.2f", stats.mouthPeak) + "\n";
  return out;
}

}  // namespace kw
