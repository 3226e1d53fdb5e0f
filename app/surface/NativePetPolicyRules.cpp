#include "app/surface/NativePetPolicyRules.h"

#include <cmath>
#include <system_error>

#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

using Rules = NativePetPolicyRules;

// The document also carries every behaviour rule; a few hundred kilobytes is
// far beyond what it holds.
constexpr std::size_t maximumFileBytes = 4 * 1024 * 1024;

Rules::Reaction readReaction(const kw::JSONValue& value, const std::string& path) {
  return {kw::JSONRecordReader(value, path).number("d")};
}

std::map<std::string, std::optional<double>> readThresholds(const kw::JSONValue& value, const std::string& path) {
  std::map<std::string, std::optional<double>> thresholds;
  for (const auto& [mood, member] : kw::expectJSONObject(value, path)) {
    thresholds.emplace(
        mood, member.isNull() ? std::nullopt : std::optional<double>(kw::readJSONNumber(member, path + "." + mood)));
  }
  return thresholds;
}

bool valid(const Rules& rules) {
  if (rules.touch.defaultWinkEvery < 1) return false;
  for (const auto& [persona, every] : rules.touch.winkEvery) {
    if (every < 1) return false;
  }
  if (!rules.coax.taps.contains("cool-tsun")) return false;
  for (const auto& [persona, taps] : rules.coax.taps) {
    if (taps < 2) return false;
  }
  if (!rules.doze.thresholds.contains("neutral")) return false;
  if (!(rules.doze.yawnLead > 0)) return false;
  // The surroundings timer repeats at this period: zero, a negative or a
  // non-finite period would spin the main thread.
  return std::isfinite(rules.typing.sampleInterval) && rules.typing.sampleInterval > 0;
}

}  // namespace

Rules Rules::decode(const kw::JSONValue& document) {
  const kw::JSONRecordReader r(document, "");
  Rules rules;

  const kw::JSONRecordReader typing = r.object("typing");
  rules.typing.seconds = typing.number("seconds");
  rules.typing.sampleInterval = typing.number("sampleInterval");

  const kw::JSONRecordReader touch = r.object("touch");
  rules.touch.tapReactionMoods = touch.strings("tapReactionMoods");
  rules.touch.winkEvery = touch.field("winkEvery", kw::readJSONIntegerMap);
  rules.touch.defaultWinkEvery = touch.integer("defaultWinkEvery");

  rules.coax.taps = r.object("coax").field("taps", kw::readJSONIntegerMap);

  const kw::JSONRecordReader doze = r.object("doze");
  rules.doze.thresholds = doze.field("thresholds", readThresholds);
  const kw::JSONRecordReader night = doze.object("night");
  rules.doze.night = {night.integer("start"), night.integer("end"), night.number("maximum")};
  rules.doze.yawnLead = doze.number("yawnLead");
  rules.doze.yawnAction = doze.string("yawnAction");
  rules.doze.minimumInterval = doze.number("minimumInterval");

  rules.reactions = kw::readJSONMap<Reaction>(r.required("reactions"), "reactions", readReaction);
  return rules;
}

Rules Rules::load(const std::filesystem::path& file) {
  std::error_code error;
  const std::optional<std::string> bytes = kw::readCheckedFile(file, maximumFileBytes, error, kw::HardLinks::accept);
  if (!bytes) throw std::system_error(error, "Cannot read " + file.string());
  Rules rules = decode(kw::parseJSON(*bytes, kw::JSONReadOptions::strict(64)));
  if (!valid(rules)) {
    throw kw::JSONRecordError(kw::JSONRecordError::Kind::dataCorrupted, "", "Invalid pet body policy rules");
  }
  return rules;
}

std::optional<double> Rules::dozeThreshold(const std::optional<std::string>& mood, std::int64_t hour) const {
  auto entry = mood ? doze.thresholds.find(*mood) : doze.thresholds.end();
  if (entry == doze.thresholds.end()) entry = doze.thresholds.find("neutral");
  if (entry == doze.thresholds.end() || !entry->second) return std::nullopt;
  const double threshold = *entry->second;
  const Doze::Night& cap = doze.night;
  if (cap.start <= hour && hour < cap.end && cap.maximum < threshold) return cap.maximum;
  return threshold;
}

Rules::CoaxStep Rules::coaxStep(const std::optional<std::string>& persona, std::int64_t tap) const {
  auto entry = persona ? coax.taps.find(*persona) : coax.taps.end();
  if (entry == coax.taps.end()) entry = coax.taps.find("cool-tsun");
  if (tap <= 0 || entry == coax.taps.end()) return {};
  const std::int64_t steps = entry->second;
  // Validated rules hold at least two steps; decoded-only rules may not, and
  // a single step wins at once rather than dividing by zero.
  const double turn = steps > 1 ? 1.0 - static_cast<double>(tap - 1) / static_cast<double>(steps - 1) : 0.0;
  std::string outcome = tap == 1 ? "coax_turned_away" : tap == steps ? "coax_won" : "coax_step";
  return {std::max(turn, 0.0), std::move(outcome)};
}

Rules::WinkStep Rules::winkStep(const std::optional<std::string>& persona, std::int64_t count) const {
  const auto entry = touch.winkEvery.find(persona.value_or(""));
  if (entry == touch.winkEvery.end() || entry->second == touch.defaultWinkEvery) return {count, true};
  const std::int64_t next = count + 1;
  return {next, entry->second > 0 && next % entry->second == 0};
}

}  // namespace kw
