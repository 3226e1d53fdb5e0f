#include "character/behaviour/PetLivelinessRules.h"

#include <algorithm>
#include <cmath>

namespace kw {

PetBurstRules PetBurstRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBurstRules b;
  b.counts = r.field("counts", petDecodeNumberLists);
  b.gap = r.numbers("gap");
  b.cooldownQuietMultipliers = r.numbers("cooldownQuietMultipliers");
  b.daydreamChance = r.number("daydreamChance");
  b.daydreamMultiplier = r.number("daydreamMultiplier");
  b.chainChance = r.number("chainChance");
  b.recentWeight = r.number("recentWeight");
  b.recentCount = r.integer("recentCount");
  b.sources = petDecodeNamedList<double>(r.required("sources"), r.pathOf("sources"), petDecodeNumber);
  return b;
}

PetActionVariation PetActionVariation::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetActionVariation v;
  v.duration = r.numbers("duration");
  v.amplitude = r.numbers("amplitude");
  v.peakSamples = r.integer("peakSamples");
  v.eyeLead = r.number("eyeLead");
  v.overshoot = r.number("overshoot");
  v.overshootDuration = r.number("overshootDuration");
  v.blinkThreshold = r.number("blinkThreshold");
  v.blinkChance = r.number("blinkChance");
  return v;
}

PetGazeVariation PetGazeVariation::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetGazeVariation g;
  g.glanceChance = r.number("glanceChance");
  g.longChance = r.number("longChance");
  g.dwellMultiplier = r.number("dwellMultiplier");
  g.longMultiplier = r.number("longMultiplier");
  g.headJitterScale = r.number("headJitterScale");
  g.glanceDuration = r.numbers("glanceDuration");
  g.jitterX = r.numbers("jitterX");
  g.jitterY = r.numbers("jitterY");
  return g;
}

PetIdleDrift PetIdleDrift::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetIdleDrift d;
  d.duration = r.numbers("duration");
  d.range = r.numbers("range");
  d.envelopeDuration = r.numbers("envelopeDuration");
  d.envelopeRange = r.numbers("envelopeRange");
  d.scale = r.number("scale");
  return d;
}

PetSpeechPlanMouth PetSpeechPlanMouth::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechPlanMouth m;
  m.caps = r.numberMap("caps");
  m.threshold = r.number("threshold");
  m.gain = r.number("gain");
  m.attack = r.number("attack");
  m.release = r.number("release");
  m.formMax = r.number("formMax");
  m.formCenter = r.number("formCenter");
  return m;
}

PetSpeechPlanCurve PetSpeechPlanCurve::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechPlanCurve c;
  c.d = r.number("d");
  c.offset = r.number("offset");
  c.channels = r.stringMap("channels");
  return c;
}

PetSpeechPlanRules PetSpeechPlanRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechPlanRules s;
  s.energyMultiplier = r.numberMap("energyMultiplier");
  s.personaMultiplier = r.numberMap("personaMultiplier");
  s.duration = r.numberMap("duration");
  s.prominence = r.numberMap("prominence");
  s.aside = r.numberMap("aside");
  s.multiplierRange = r.numbers("multiplierRange");
  s.tiltEvery = r.numbers("tiltEvery");
  s.beatDuration = r.numbers("beatDuration");
  s.nodAmplitude = r.numbers("nodAmplitude");
  s.shiftInterval = r.numbers("shiftInterval");
  s.shiftDuration = r.numbers("shiftDuration");
  s.awayInterval = r.numbers("awayInterval");
  s.awayDuration = r.numbers("awayDuration");
  s.hold = r.numbers("hold");
  s.awayActions = r.strings("awayActions");
  s.pricklyMoods = r.strings("pricklyMoods");
  s.awayMoods = r.strings("awayMoods");
  s.awayEnergies = r.strings("awayEnergies");
  s.browEnergy = r.string("browEnergy");
  s.tiltAmplitude = r.number("tiltAmplitude");
  s.sideChance = r.number("sideChance");
  s.releaseDuration = r.number("releaseDuration");
  s.headDrift = r.number("headDrift");
  s.facingPull = r.number("facingPull");
  s.facingDuration = r.number("facingDuration");
  s.mouth = r.field("mouth", &PetSpeechPlanMouth::decode);
  s.curves = petDecodeMap<Curve>(r.required("curves"), r.pathOf("curves"), &PetSpeechPlanCurve::decode);
  return s;
}

PetChainStep PetChainStep::decode(const kw::JSONValue& value, const std::string& path) {
  // A string first, then an array of strings; anything else fails with the
  // error of the array attempt.
  if (const std::string* name = value.string()) return fixed(*name);
  return choicesOf(petDecodeStrings(value, path));
}

PetChain PetChain::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetChain c;
  c.id = r.string("id");
  c.personas = r.optionalField("personas", petDecodeStrings);
  c.energies = r.optionalField("energies", petDecodeStrings);
  c.moods = r.optionalField("moods", petDecodeStrings);
  c.notMoods = r.optionalField("notMoods", petDecodeStrings);
  c.steps = petDecodeArray<Step>(r.required("steps"), r.pathOf("steps"), &PetChainStep::decode);
  c.gaps = r.optionalField("gaps", petDecodeNumberLists);
  return c;
}

PetNodOffRules PetNodOffRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetNodOffRules n;
  n.moods = r.numberMap("moods");
  n.period = r.number("period");
  n.sinkDuration = r.number("sinkDuration");
  n.wakeDuration = r.number("wakeDuration");
  n.settleDuration = r.number("settleDuration");
  n.sinkY = r.number("sinkY");
  n.wakeY = r.number("wakeY");
  n.sinkEyes = r.number("sinkEyes");
  n.wakeEyes = r.number("wakeEyes");
  return n;
}

std::pair<double, double> petNodOffPose(const PetNodOffRules& rules, double t) {
  const auto smooth = [](double u) { return u * u * (3 - 2 * u); };
  // The remainder keeps the sign of t, like a truncating division.
  const double x = std::fmod(t, rules.period);
  if (x < rules.sinkDuration) {
    const double u = x / rules.sinkDuration;
    return {smooth(u) * rules.sinkY, 1 - smooth(u) * (1 - rules.sinkEyes)};
  }
  if (x < rules.sinkDuration + rules.wakeDuration) {
    const double u = (x - rules.sinkDuration) / rules.wakeDuration;
    return {rules.sinkY + smooth(u) * (rules.wakeY - rules.sinkY),
            rules.sinkEyes + u * (rules.wakeEyes - rules.sinkEyes)};
  }
  const double u = std::min((x - rules.sinkDuration - rules.wakeDuration) / rules.settleDuration, 1.0);
  return {rules.wakeY * (1 - smooth(u)), rules.wakeEyes - (rules.wakeEyes - 1) * smooth(u)};
}

namespace {

[[noreturn]] void invalidRhythm(const std::string& path, const std::string& message) {
  throw PetDecodingError(PetDecodingError::Kind::dataCorrupted, path, path + " " + message);
}

double jitter(const PetObjectReader& r, std::string_view key) {
  const double value = r.optionalNumber(key).value_or(0);
  if (!(value >= 0 && value < 1)) invalidRhythm(r.pathOf(key), "must be at least 0 and below 1");
  return value;
}

double positiveNumber(const kw::JSONValue& value, const std::string& path) {
  const double number = petDecodeNumber(value, path);
  if (!(number > 0) || !std::isfinite(number)) invalidRhythm(path, "must be above 0");
  return number;
}

std::vector<double> positiveNumbers(const kw::JSONValue& value, const std::string& path) {
  std::vector<double> numbers = petDecodeNumbers(value, path);
  if (numbers.empty()) invalidRhythm(path, "must not be empty");
  for (double number : numbers) {
    if (!(number > 0) || !std::isfinite(number)) invalidRhythm(path, "must hold numbers above 0");
  }
  return numbers;
}

PetRhythmRules::Speech decodeRhythmSpeech(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetRhythmRules::Speech speech;
  if (const auto* mouth = r.optional("mouth")) speech.mouth = positiveNumber(*mouth, r.pathOf("mouth"));
  if (const auto* spacing = r.optional("beatSpacing")) {
    speech.beatSpacing = positiveNumber(*spacing, r.pathOf("beatSpacing"));
  }
  return speech;
}

}  // namespace

PetRhythmRules PetRhythmRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetRhythmRules rhythm;
  rhythm.breathPeriodJitter = jitter(r, "breathPeriodJitter");
  rhythm.breathDepthJitter = jitter(r, "breathDepthJitter");
  rhythm.nodOffJitter = jitter(r, "nodOffJitter");
  rhythm.blinkClose = r.optionalNumber("blinkClose").value_or(0.5);
  if (!(rhythm.blinkClose > 0 && rhythm.blinkClose < 1)) {
    invalidRhythm(r.pathOf("blinkClose"), "must be above 0 and below 1");
  }
  rhythm.greetUnseen = r.optionalNumber("greetUnseen").value_or(0);
  if (!(rhythm.greetUnseen >= 0) || !std::isfinite(rhythm.greetUnseen)) {
    invalidRhythm(r.pathOf("greetUnseen"), "must be at least 0");
  }
  rhythm.tapMemory = r.optionalNumber("tapMemory").value_or(0);
  if (!(rhythm.tapMemory >= 0) || !std::isfinite(rhythm.tapMemory)) {
    invalidRhythm(r.pathOf("tapMemory"), "must be at least 0");
  }
  if (const auto* personas = r.optional("nodOffPersona")) {
    rhythm.nodOffPersona = petDecodeMap<double>(*personas, r.pathOf("nodOffPersona"), positiveNumber);
  }
  if (const auto* speech = r.optional("speech")) {
    rhythm.speech = petDecodeMap<Speech>(*speech, r.pathOf("speech"), decodeRhythmSpeech);
  }
  if (const auto* taps = r.optional("tapScale")) {
    rhythm.tapScale = petDecodeMap<std::vector<double>>(*taps, r.pathOf("tapScale"), positiveNumbers);
  }
  rhythm.tapLead = r.optionalNumber("tapLead").value_or(0);
  if (!(rhythm.tapLead >= 0 && rhythm.tapLead <= 1)) invalidRhythm(r.pathOf("tapLead"), "must be from 0 to 1");
  if (const auto* bursts = r.optional("burstScale")) {
    rhythm.burstScale = petDecodeMap<double>(*bursts, r.pathOf("burstScale"), positiveNumber);
  }
  return rhythm;
}

double PetRhythmRules::burstScaleOf(const std::string& persona) const {
  auto it = burstScale.find(persona);
  return it == burstScale.end() ? 1 : it->second;
}

double PetRhythmRules::nodOffMultiplier(const std::string& persona) const {
  auto it = nodOffPersona.find(persona);
  return it == nodOffPersona.end() ? 1 : it->second;
}

PetRhythmRules::Speech PetRhythmRules::speechOf(const std::string& persona) const {
  auto it = speech.find(persona);
  return it == speech.end() ? Speech{} : it->second;
}

double PetRhythmRules::tapScaleOf(const std::string& persona, std::size_t count) const {
  auto it = tapScale.find(persona);
  if (it == tapScale.end() || it->second.empty()) return 1;
  const std::vector<double>& scales = it->second;
  return scales[std::min(std::max<std::size_t>(count, 1), scales.size()) - 1];
}

}  // namespace kw
