#include "character/behaviour/PetLimbActions.h"

#include <cmath>
#include <iterator>
#include <set>

#include "support/json/JSON.h"

namespace kw {

namespace {

[[noreturn]] void fail(std::string message) { throw PetBodyExpression::Failure::invalid(std::move(message)); }

std::map<std::string, double> decodeTerms(const kw::JSONValue& value, const std::string& path) {
  return petDecodeNumberMap(value, path);
}

bool isBodyParameter(const std::string& name) {
  static const std::set<std::string> names{"Breath",          "ParamAngleX",     "ParamAngleY",     "ParamAngleZ",
                                           "ParamBodyAngleX", "ParamBodyAngleY", "ParamBodyAngleZ", "ParamBodyAngleZ1"};
  return names.count(name) > 0;
}

}  // namespace

PetDragLimbTiming PetDragLimbTiming::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetDragLimbTiming t;
  t.delay = r.number("delay");
  t.enter = r.number("enter");
  t.recatch = r.number("recatch");
  t.reducedRelease = r.number("reducedRelease");
  t.placementDelay = r.number("placementDelay");
  t.release = r.number("release");
  t.fallStart = r.number("fallStart");
  t.fallEnd = r.number("fallEnd");
  t.compressionRise = r.number("compressionRise");
  t.compressionFallStart = r.number("compressionFallStart");
  t.compressionFall = r.number("compressionFall");
  t.reboundStart = r.number("reboundStart");
  t.reboundRise = r.number("reboundRise");
  t.reboundFallStart = r.number("reboundFallStart");
  t.reboundFall = r.number("reboundFall");
  t.curveEnd = r.number("curveEnd");
  return t;
}

PetDragLimbMotion PetDragLimbMotion::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetDragLimbMotion m;
  m.springRange = r.number("springRange");
  m.swingDegrees = r.number("swingDegrees");
  m.lagStiffness = r.number("lagStiffness");
  m.lagDamping = r.number("lagDamping");
  m.step = r.number("step");
  m.residual = r.number("residual");
  m.residualPeriod = r.number("residualPeriod");
  return m;
}

PetDragLimbLayout PetDragLimbLayout::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetDragLimbLayout l;
  l.trialLiftPixels = r.number("trialLiftPixels");
  l.headroomFraction = r.number("headroomFraction");
  l.neutralHeightPixels = r.number("neutralHeightPixels");
  l.defaultLiftPixels = r.number("defaultLiftPixels");
  return l;
}

PetDragLimbRules PetDragLimbRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetDragLimbRules rules;
  rules.timing = r.field("timing", &PetDragLimbTiming::decode);
  rules.motion = r.field("motion", &PetDragLimbMotion::decode);
  rules.layout = r.field("layout", &PetDragLimbLayout::decode);
  rules.channels =
      petDecodeMap<std::map<std::string, double>>(r.required("channels"), r.pathOf("channels"), decodeTerms);
  return rules;
}

std::optional<PetLimbPose> PetDragLimbRules::pose(const std::optional<std::map<std::string, double>>& values) const {
  if (!values) return std::nullopt;
  std::map<std::string, double> v = *values;
  v["constant"] = 1;
  PetLimbPose result;
  result.name = "drag";
  for (const auto& [channel, terms] : channels) {
    double sum = 0;
    for (const auto& [term, weight] : terms) {
      auto it = v.find(term);
      if (it != v.end()) sum += weight * it->second;
    }
    result.channels.emplace(channel, sum);
  }
  return result;
}

PetLimbActions::Action PetLimbActions::Action::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  Action action;
  action.duration = r.number("duration");
  action.envelope = r.optionalString("envelope");
  action.channels = r.stringMap("channels");
  action.pre = r.stringMap("pre");
  action.post = r.stringMap("post");
  return action;
}

PetLimbActions::PetLimbActions(std::string_view data) {
  const kw::JSONValue document = kw::parseJSON(data, kw::JSONReadOptions::strict(64));
  PetObjectReader r(document, "");
  rules_.schemaVersion = r.integer("schemaVersion");
  rules_.drag = r.field("drag", &PetDragLimbRules::decode);
  auto actions = petDecodeMap<Action>(r.required("actions"), "actions", &Action::decode);
  rules_.actions.insert(std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));

  if (rules_.schemaVersion != 2) fail("Unsupported limb schema");

  for (const auto& [name, action] : rules_.actions) {
    if (!(std::isfinite(action.duration) && action.duration > 0)) fail("Invalid limb duration or non-body parameter");
    for (const auto* map : {&action.pre, &action.post}) {
      for (const auto& [key, text] : *map) {
        if (!isBodyParameter(key)) fail("Invalid limb duration or non-body parameter");
      }
    }
    const auto compile = [&](const std::string& text) {
      if (expressions_.find(text) == expressions_.end()) expressions_.emplace(text, PetBodyExpression(text));
    };
    for (const auto* map : {&action.channels, &action.pre, &action.post}) {
      for (const auto& [key, text] : *map) compile(text);
    }
    if (action.envelope) compile(*action.envelope);
  }

  // The lag spring integrates in sub-steps of at most "step" seconds and the
  // spring offset is divided by "springRange": a zero step would never end
  // a frame, a zero range would turn every drag into a full deflection.
  const auto& motion = rules_.drag.motion;
  if (!(std::isfinite(motion.step) && motion.step > 0) ||
      !(std::isfinite(motion.springRange) && motion.springRange != 0)) {
    fail("Invalid drag motion");
  }

  // The reader refused anything but valid UTF-8, so the text is the bytes.
  json_ = std::string(data);
}

double PetLimbActions::value(const std::string& text, double t, double d, double w) const {
  auto it = expressions_.find(text);
  return it == expressions_.end() ? 0.0 : it->second.evaluate(t, d, 1, w);
}

std::optional<std::string_view> PetLimbActions::clipFor(std::string_view action, std::string_view persona) const {
  if (action.empty() || action == "drag") return std::nullopt;
  std::string own;
  own.reserve(action.size() + 1 + persona.size());
  own.append(action).append(".").append(persona);
  if (auto it = rules_.actions.find(own); !persona.empty() && it != rules_.actions.end()) return it->first;
  if (auto it = rules_.actions.find(action); it != rules_.actions.end()) return it->first;
  return std::nullopt;
}

std::optional<PetLimbPose> PetLimbActions::evaluate(std::string_view name, double time) const {
  auto it = rules_.actions.find(name);
  if (it == rules_.actions.end()) return std::nullopt;
  if (!std::isfinite(time) || (time < 0)) return std::nullopt;
  const Action& action = it->second;
  if (time > action.duration) return std::nullopt;
  const double t = time == 0 ? 0.0 : time;  // -0 plays as 0
  const double d = action.duration;
  const double e = action.envelope ? value(*action.envelope, t, d, 1) : 1.0;

  PetLimbPose pose;
  pose.name = std::string(name);
  const std::pair<const PetExpressionMap*, std::map<std::string, double>*> maps[] = {
      {&action.channels, &pose.channels}, {&action.pre, &pose.pre}, {&action.post, &pose.post}};
  for (const auto& [texts, out] : maps) {
    for (const auto& [key, text] : *texts) {
      double v = value(text, t, d, e);
      if (!std::isfinite(v)) fail("Non-finite limb channel: " + std::string(name));
      if (v == 0) v = 0;  // store -0 as +0
      out->emplace(key, v);
    }
  }
  return pose;
}

}  // namespace kw
