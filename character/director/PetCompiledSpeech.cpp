#include "character/director/PetCompiledSpeech.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "character/behaviour/PetBodyRandom.h"
#include "support/base/Numeric.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

double valueOr(const std::map<std::string, double>& table, const std::string& key, double fallback) {
  auto it = table.find(key);
  return it == table.end() ? fallback : it->second;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool isPauseMark(char32_t c) { return c == U'，' || c == U'。' || c == U'、'; }

bool isSpoken(char32_t c) {
  if (c == U'，' || c == U'。' || c == U'？' || c == U'！' || c == U'…' || c == U'、') return false;
  if (c == 0xFEFF) return false;
  return !kw::text::isWhitespaceOrNewline(c);
}

// Replaces "$name" by its number wherever the name is a placeholder.
std::string substitute(const std::string& text, const std::map<std::string, std::string>& values) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '$') {
      bool replaced = false;
      for (const auto& [name, number] : values) {
        if (text.compare(i + 1, name.size(), name) == 0) {
          out += number;
          i += 1 + name.size();
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out += text[i++];
  }
  return out;
}

struct Peak {
  double time = 0;
  double value = 0;
};

}  // namespace

PetSpeechSegment PetSpeechSegment::decode(const kw::JSONValue& value) {
  PetObjectReader r(value, "");
  PetSpeechSegment segment;
  segment.text = r.string("text");
  segment.mood = r.string("mood");
  segment.aside = r.optionalField<bool>("aside", petDecodeBool);
  segment.envelope = r.optionalNumbers("envelope");
  segment.duration = r.optionalNumber("duration");
  return segment;
}

std::string PetCompiledSpeech::numberText(double value) {
  char buffer[64];
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0);
  const auto result = exponent ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
                               : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (!exponent && text.find('.') == std::string::npos) text += ".0";
  return text;
}

PetCompiledSpeech::PetCompiledSpeech(const PetSpeechPlanRules& rules, PetSpeechSegment segmentIn, double frameStepIn,
                                     double startAtIn, double audioDelay, const std::string& persona,
                                     std::string energyIn, PetBodyRandom& random, bool firstIn, bool lastIn,
                                     double beatSpacing)
    : segment(std::move(segmentIn)),
      frameStep(frameStepIn),
      startAt(startAtIn),
      first(firstIn),
      last(lastIn),
      energy(std::move(energyIn)) {
  const auto& durations = rules.duration;
  const auto& prominence = rules.prominence;
  const auto& asideRules = rules.aside;

  // Characters: all scalars, and the spoken ones.
  std::vector<char32_t> scalars;
  {
    std::size_t i = 0;
    while (i < segment.text.size()) scalars.push_back(kw::text::nextScalar(segment.text, i));
  }
  std::size_t spokenCount = 0;
  for (char32_t c : scalars) spokenCount += isSpoken(c) ? 1 : 0;

  const std::vector<double> empty;
  const std::vector<double>& envelope = segment.envelope ? *segment.envelope : empty;
  double length = 0;
  if (!envelope.empty()) {
    length = frameStep * static_cast<double>(envelope.size());
  } else if (segment.duration) {
    length = *segment.duration;
  } else {
    length = std::max(valueOr(durations, "minimum", 0),
                      valueOr(durations, "perCharacter", 0) * static_cast<double>(scalars.size()));
  }
  begin = startAt + audioDelay;
  end = begin + length;

  double multiplier = valueOr(rules.personaMultiplier, persona, 1);
  if (auto it = rules.energyMultiplier.find(energy); it != rules.energyMultiplier.end()) multiplier *= it->second;
  if (rules.multiplierRange.size() >= 2) {
    multiplier = std::max(multiplier, rules.multiplierRange[0]);
    multiplier = std::min(multiplier, rules.multiplierRange[1]);
  }
  if (aside()) multiplier *= valueOr(asideRules, "gestureMultiplier", 1);

  const double inhaleDelay = std::max(audioDelay, valueOr(durations, "minimumInhaleDelay", 0));
  const std::string multText = numberText(multiplier);
  const std::string delayText = numberText(inhaleDelay);

  auto curveOf = [&](const std::string& name) -> const PetSpeechPlanCurve& { return rules.curves.at(name); };
  auto add = [&](const std::string& name, std::optional<double> d, double at, double side, double amplitude) {
    const PetSpeechPlanCurve& curve = curveOf(name);
    const std::map<std::string, std::string> values = {
        {"amplitude", numberText(amplitude)}, {"delay", delayText}, {"mult", multText}};
    PetSpeechAction action;
    action.name = name;
    action.at = at;
    action.d = d.value_or(curve.d);
    action.side = side;
    for (const auto& [channel, text] : curve.channels) {
      if (aside() && channel == "look" && name != "speechPeek") continue;
      action.channels.emplace(channel, substitute(text, values));
    }
    queue.push_back(std::move(action));
  };

  if (first) add("speechInhale", inhaleDelay + valueOr(durations, "inhaleSettle", 0), startAt, 1, 1);

  // Envelope analysis: smoothing, pauses, peaks and beats.
  const std::size_t count = envelope.size();
  std::vector<double> smoothed(count);
  std::vector<double> pauses;
  std::vector<Peak> beats;
  double peakLevel = 0;
  if (count > 0) {
    const double radiusValue = std::floor(valueOr(prominence, "smoothRadius", 0) / frameStep + 0.5);
    const std::int64_t radius =
        std::max<std::int64_t>(1, kw::clampedInt64(radiusValue, 1, static_cast<std::int64_t>(count)));
    std::vector<double> prefix(count + 1, 0);
    for (std::size_t j = 0; j < count; ++j) prefix[j + 1] = prefix[j] + envelope[j];
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t lo = j >= static_cast<std::size_t>(radius) ? j - static_cast<std::size_t>(radius) : 0;
      const std::size_t hi = std::min(count - 1, j + static_cast<std::size_t>(radius));
      smoothed[j] = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1);
      peakLevel = std::max(peakLevel, smoothed[j]);
    }
    const double quietBelow = peakLevel * valueOr(prominence, "pauseRatio", 0);
    const double pauseDuration = valueOr(prominence, "pauseDuration", 0);
    std::size_t j = 0;
    while (j < count) {
      if (!(smoothed[j] < quietBelow)) {
        ++j;
        continue;
      }
      const std::size_t a = j;
      while (j < count && smoothed[j] < quietBelow) ++j;
      const std::size_t b = j;
      if (frameStep * static_cast<double>(b - a) >= pauseDuration) {
        pauses.push_back(frameStep * static_cast<double>(a + b) / 2);
      }
    }
    std::vector<Peak> peaks;
    if (count >= 3) {
      const double minimumProminence = peakLevel * valueOr(prominence, "peakRatio", 0);
      for (std::size_t k = 1; k + 1 < count; ++k) {
        if (!(smoothed[k - 1] < smoothed[k] && smoothed[k] >= smoothed[k + 1])) continue;
        double leftMin = smoothed[k];
        for (std::size_t i = k; i-- > 0;) {
          if (smoothed[i] > smoothed[k]) break;
          leftMin = std::min(leftMin, smoothed[i]);
        }
        double rightMin = smoothed[k];
        for (std::size_t i = k + 1; i < count; ++i) {
          if (smoothed[i] > smoothed[k]) break;
          rightMin = std::min(rightMin, smoothed[i]);
        }
        if (smoothed[k] - std::max(leftMin, rightMin) >= minimumProminence) {
          peaks.push_back({frameStep * static_cast<double>(k), smoothed[k]});
        }
      }
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.value > b.value; });
    const double spacing = valueOr(prominence, "minimumSpacing", 0) * beatSpacing;
    for (const Peak& peak : peaks) {
      bool apart = true;
      for (const Peak& kept : beats) {
        if (std::fabs(peak.time - kept.time) < spacing) {
          apart = false;
          break;
        }
      }
      if (apart) beats.push_back(peak);
    }
    std::stable_sort(beats.begin(), beats.end(), [](const Peak& a, const Peak& b) { return a.time < b.time; });
  }

  // Beat gestures.
  auto drawTiltCount = [&] {
    const double low = rules.tiltEvery[0];
    const double high = rules.tiltEvery[1];
    return low + std::floor(random.next() * (high - low + 1));
  };
  double tiltCount = drawTiltCount();
  double counter = 0;
  for (const Peak& beat : beats) {
    const double b = random.between(rules.beatDuration);
    counter += 1;
    const double start = begin + beat.time - b / 2;
    if (counter != tiltCount) {
      add("speechNod", b, start, 1, random.between(rules.nodAmplitude));
    } else {
      const double side = random.next() < rules.sideChance ? -1 : 1;
      add("speechTilt", b, start, side, rules.tiltAmplitude);
      tiltCount = drawTiltCount();
      counter = 0;
    }
    if (rules.browEnergy == energy && beat.value >= peakLevel * valueOr(prominence, "browRatio", 0)) {
      add("browFlash", std::nullopt, begin + beat.time + curveOf("browFlash").offset, 1, 1);
    }
  }

  // Blinks at commas and full stops, snapped onto a detected pause.
  if (!scalars.empty()) {
    const double snap = valueOr(prominence, "punctuationSnap", 0);
    const double blinkOffset = curveOf("speechPauseBlink").offset;
    std::size_t spokenBefore = 0;
    for (char32_t c : scalars) {
      if (isPauseMark(c)) {
        double estimate =
            length * static_cast<double>(spokenBefore) / static_cast<double>(std::max<std::size_t>(spokenCount, 1));
        std::optional<double> nearest;
        for (double pause : pauses) {
          const double distance = std::fabs(pause - estimate);
          if (distance <= snap && (!nearest || distance < std::fabs(*nearest - estimate))) nearest = pause;
        }
        if (nearest) estimate = *nearest;
        add("speechPauseBlink", std::nullopt, begin + std::max(0.0, estimate + blinkOffset), 1, 1);
      }
      if (isSpoken(c)) ++spokenBefore;
    }
  }

  // Posture shifts.
  {
    double s = random.between(rules.shiftInterval);
    while (s + rules.shiftDuration[0] <= length) {
      const double d = std::min(random.between(rules.shiftDuration), length - s);
      const double side = random.next() < rules.sideChance ? -1 : 1;
      add("speechShift", d, begin + s, side, 1);
      s += random.between(rules.shiftInterval);
    }
  }

  // Look-aways at pauses.
  if (contains(rules.awayEnergies, energy) || contains(rules.awayMoods, segment.mood)) {
    double next = random.between(rules.awayInterval);
    for (double q : pauses) {
      if (q < next) continue;
      add("speechAway", random.between(rules.awayDuration), begin + q, 1, 1);
      next = q + random.between(rules.awayInterval);
    }
  }

  prickly = contains(rules.pricklyMoods, segment.mood);

  if (last) {
    if (!aside() && !prickly) {
      const double h = random.between(rules.hold);
      add("speechEndBlink", std::nullopt, end + h, 1, 1);
      release = end + h + rules.releaseDuration;
      hold = h;
    } else if (prickly) {
      add("speechTurnAway", std::nullopt, end, 1, 1);
      add("speechEndBlink", std::nullopt, end, 1, 1);
      release = end + curveOf("speechTurnAway").d;
      hold = 0;
    } else {
      add("speechPeek", std::nullopt, end + valueOr(asideRules, "peekDelay", 0), 1, 1);
      add("speechEndBlink", std::nullopt, end + valueOr(asideRules, "blinkDelay", 0), 1, 1);
      release = end + valueOr(asideRules, "tail", 0);
      hold = 0;
    }
  } else {
    release = end;
    hold = 0;
    for (auto& action : queue) action.until = end;
  }

  std::stable_sort(queue.begin(), queue.end(),
                   [](const PetSpeechAction& a, const PetSpeechAction& b) { return a.at < b.at; });

  asideGaze = random.next() < valueOr(asideRules, "awayChance", 0) ? "away" : "down";
}

}  // namespace kw
