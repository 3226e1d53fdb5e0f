#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetSurroundingsFactors.h"

namespace kw {

// The head and body spring, idle motion, face and reshapes, the parameter
// formulas and the overlays laid on last.

namespace {

constexpr double pi = 3.14159265358979323846;

double smoothstep(double x) {
  const double y = std::clamp(x, 0.0, 1.0);
  return y * y * (3 - 2 * y);
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

double valueOr(const std::map<std::string, double>& map, const std::string& key, double fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

bool endsWith(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

}  // namespace

void PetIdleDirector::headAndSpring(FrameState& f, double dt) {
  const auto& engine = rules.engine;
  std::map<std::string, double> base;
  for (const auto& channel : channels()) base[channel] = bodyState.at(channel);
  f.headOwnGaze = !minimal_ && (!f.io.gaze || (f.plan && still));
  double headX = f.targetX;
  double headY = f.targetY;
  double jitterX = 0;
  double jitterY = 0;
  if (f.headOwnGaze) {
    PetBodyRules::Gaze point;
    if (headGaze == "work" && surroundings) {
      point = petWorkGaze(rules, surroundings->workPoint, surroundings->face, surroundings->toward);
    } else if (auto it = rules.gaze.find(headGaze); it != rules.gaze.end()) {
      point = it->second;
    }
    headX = point.x;
    headY = point.y;
    jitterX = headJitter.x * rules.gazeVariation.headJitterScale;
    jitterY = headJitter.y * rules.gazeVariation.headJitterScale;
  }
  const double amp = bodyState.at("amp");
  base["x"] += amp * engine.headX * (headX + jitterX);
  base["y"] += amp * engine.headY * (headY + jitterY);

  if (minimal_ || f.t >= stallUntil) {
    const double k = bodyState.at("stiffness");
    for (const auto& channel : channels()) {
      double& v = vel[channel];
      double& c = cur[channel];
      v += dt * (k * (base[channel] - c) - 2 * std::sqrt(k) * v);
      c += dt * v;
    }
  }
}

void PetIdleDirector::idleMotionAndFace(FrameState& f, double dt) {
  const double t = f.t;
  const auto& engine = rules.engine;
  const auto& idle = f.p.idle;
  const double m = still || minimal_ ? 0 : bodyState.at("amp") * f.layer["still"] * f.factors.ambientAmplitude;
  const double amplitude = idle.sway * m * bodyState.at("sway");

  breathPhase += f.p.tempo * 2 * pi * (t - phaseTime.value_or(0)) / f.tempo->breath;
  phaseTime = t;
  f.breathSin = std::sin(breathPhase);

  f.env = amplitudeEnvelope->sample(t);
  const double dx = drifts.at("x")->sample(t);
  const double dz = drifts.at("z")->sample(t);
  const double dl = drifts.at("lean")->sample(t);
  const double scale = rules.idleDrift.scale;
  f.swayX = dx * f.env * scale * engine.swayX * amplitude;
  f.swayZ = dz * f.env * scale * engine.swayZ * amplitude;
  if (idle.tiltSway && idle.tiltSway->size() >= 2) {
    f.swayZ += m * (*idle.tiltSway)[0] * std::sin(2 * pi * t / (*idle.tiltSway)[1]);
  }
  f.swayLean = dl * f.env * scale * engine.swayLean * amplitude;
  if (idle.wag && idle.wag->size() >= 2) f.swayLean += m * (*idle.wag)[0] * std::sin(2 * pi * t / (*idle.wag)[1]);
  f.bob = idle.bob && idle.bob->size() >= 2 ? m * (*idle.bob)[0] * std::fabs(std::sin(pi * t / (*idle.bob)[1])) : 0;
  if (idle.shift && idle.shift->size() >= 2) {
    const auto& shift = *idle.shift;
    const double n = std::floor(t / shift[1]);
    const bool even = std::fmod(n, 2.0) == 0;
    const double target = even ? engine.shiftPositive : engine.shiftNegative;
    const double previous = even ? engine.shiftNegative : engine.shiftPositive;
    const double u = std::fmod(t, shift[1]) / engine.shiftDuration;
    const double a = u < 1 ? previous + (target - previous) * smoothstep(u) : target;
    f.swayLean += a * shift[0] * std::min(1.0, m);
    f.swayZ -= std::min(1.0, m) * a * engine.shiftHead * shift[0];
  }

  eyeMotion(f, dt);

  std::map<std::string, double> target = faceTarget(rules, f.pf, *f.f, f.gain, wYou);
  if (minimal_) {
    target["eyeY"] = 0;
    face["eyeY"] = 0;
    target["tear"] = 0;
    face["tear"] = 0;
  }
  const auto restList = rest();
  if (f.io.face && !minimal_ && rules.findMood(f.io.face->first) && rules.faces.count(f.io.face->first)) {
    const double weight = f.io.face->second;
    const auto restTarget = restFaceTarget(rules, effectivePersona(), f.io.face->first, intensity);
    for (const auto& [key, restValue] : restList) {
      target[key] += weight * (valueOr(restTarget, key, 0) - target[key]);
    }
  }
  for (const auto& [key, restValue] : restList) {
    double& current = face[key];
    const double a = std::fabs(target[key] - restValue);
    const double b = std::fabs(current - restValue);
    const double tau = b < a ? engine.faceIn : engine.faceOut;
    current += std::min(1.0, dt / tau) * (target[key] - current);
  }

  std::map<std::string, double> goal = petZeroReshapes();
  if (auto it = rules.reshapes.moods.find(faceMood()); it != rules.reshapes.moods.end()) {
    for (const auto& [key, value] : it->second) goal[key] = value;
  }
  if (f.io.face && !minimal_) {
    const double weight = f.io.face->second;
    static const std::map<std::string, double> none;
    auto it = rules.reshapes.moods.find(f.io.face->first);
    const auto& m2 = it == rules.reshapes.moods.end() ? none : it->second;
    for (const auto& key : petReshapeKeys()) {
      const std::string name(key);
      goal[name] += weight * (valueOr(m2, name, 0) - goal[name]);
    }
  }
  for (const auto& key : petReshapeKeys()) {
    const std::string name(key);
    double& c = reshapes[name];
    if (minimal_) {
      c = 0;
      continue;
    }
    const double g = goal[name];
    const double tau = std::fabs(g) > std::fabs(c) ? engine.faceIn : engine.faceOut;
    c += (g - c) * std::min(1.0, dt / tau);
  }
}

void PetIdleDirector::assemble(FrameState& f, PetIdleOutput& out) {
  const double t = f.t;
  const auto& engine = rules.engine;
  auto& layer = f.layer;
  auto& pre = out.pre;

  const double drift = f.plan && !still && !minimal_ ? rules.speechPlan.headDrift * drifts.at("x")->sample(t) : 0;
  const double X = drift + f.speechX + (f.swayX + layer["x"] + cur["x"] - f.speechX) * (1 - layer["toYou"]);
  const double breath = minimal_ ? 0 : bodyState.at("depth") * engine.breathY * f.breathSin * engine.breathScale;
  const double Y =
      f.speechY + (breath + f.bob + cur["y"] + layer["y"] - f.speechY) * (1 - layer["toYou"] * engine.toYouY);
  const double Z = f.swayZ + cur["z"] + layer["z"];
  pre["ParamAngleX"] = std::clamp(X, -engine.angleMax, engine.angleMax);
  pre["ParamAngleY"] = std::clamp(Y, -engine.angleMax, engine.angleMax);
  pre["ParamAngleZ"] = std::clamp(Z, -engine.angleMax, engine.angleMax);

  const double v = f.lookValue;
  const double left = clamp01(f.blinkFactor * face["eyes"] * layer["eyes"]);
  pre["ParamEyeLOpen"] = left;
  pre["ParamEyeROpen"] = left * (1 - std::min(engine.asymMax, face["asym"] + layer["asym"]));
  pre["ParamEyeBallX"] =
      std::clamp(((1 - v) * ((f.leadX + layer["x"]) * (1 - layer["toYou"]) + eyeX) - X) / rules.eyeDegrees, -1.0, 1.0);
  pre["ParamEyeBallY"] = std::clamp(
      ((1 - v) * ((f.leadY + layer["y"]) * (1 - layer["toYou"] * engine.toYouY) + eyeY) - Y) / rules.eyeDegrees +
          layer["ey"],
      -1.0, 1.0);

  const auto& mouth = rules.speechPlan.mouth;
  double speechForm = 0;
  if (!minimal_ && f.plan && f.plan->segment.envelope && !f.plan->segment.envelope->empty()) {
    speechForm = std::max(-mouth.formMax, std::min(mouth.formMax, mouth.formMax * (f.io.lip - mouth.formCenter)));
  }
  pre["ParamMouthForm"] = std::clamp(face["mouth"] + layer["mouth"] + speechForm, -1.0, 1.0);
  pre["ParamMouthOpenY"] = f.io.speaking && !minimal_ ? f.io.lip : clamp01(face["open"] + layer["open"]);
  const double brow = std::clamp(face["brow"] + layer["brow"], -1.0, 1.0);
  pre["ParamBrowLForm"] = brow;
  pre["ParamBrowRForm"] = brow;
  pre["Param93"] = clamp01(face["blush"] + layer["blush"]);
  pre["Param100"] = clamp01(face["tear"] + layer["tear"]);
  pre["Breath"] = bodyState.at("depth") * (engine.breathUnitOffset + engine.breathUnitScale * f.breathSin);

  for (const auto& [key, value] : f.stickers) pre[key] = value;

  f.restAmount = !minimal_ && t < restingUntil ? 1 : 0;
  if (f.restAmount > 0) {
    const double r = f.restAmount;
    pre["ParamEyeLOpen"] *= 1 - r;
    pre["ParamEyeROpen"] *= 1 - r;
    pre["ParamAngleX"] *= 1 - r;
    pre["ParamMouthOpenY"] *= 1 - r;
    pre["ParamAngleY"] = (1 - r) * pre["ParamAngleY"] - r * engine.restAngle;
    pre["Param101"] = r;
  }
  if (!minimal_ && sticker) {
    if (engine.stickerAt <= t && t < engine.stickerAt + engine.stickerDuration) pre[*sticker] = 1;
    if (*sticker == "Param81" && t >= engine.stickerAt) {
      const double x = (t - engine.stickerAt) / engine.starTime;
      pre["Param89"] = std::min(engine.starMax, engine.starMax * x * x);
    }
  }

  out.post["ParamBodyAngleZ1"] = std::clamp(f.swayLean + cur["lean"] + layer["lean"], -engine.leanMax, engine.leanMax);
  out.post["ParamBodyAngleX"] = std::clamp(cur["turn"] + layer["turn"], -engine.turnMax, engine.turnMax);
  out.post["ParamBodyAngleY"] =
      std::clamp(cur["slump"] + layer["slump"] + f.bob * engine.bobSlump, -engine.slumpMax, engine.slumpMax);
  const double shimmer = minimal_ ? 0 : engine.shimmerAmp * clamp01(face["shimmer"] + layer["shimmer"]);
  if (shimmer > engine.shimmerMin) {
    out.postAdd["Param"] = shimmer * std::sin(2 * pi * t / engine.shimmerPeriod1);
    out.postAdd["Param2"] = shimmer * std::sin(2 * pi * t / engine.shimmerPeriod2 + engine.shimmerPhase2);
    out.postAdd["Param5"] = shimmer * std::sin(2 * pi * t / engine.shimmerPeriod3 + engine.shimmerPhase3);
    out.postAdd["Param6"] = shimmer * std::sin(2 * pi * t / engine.shimmerPeriod4 + engine.shimmerPhase4);
  }
}

void PetIdleDirector::physicsAndFades(FrameState& f, double dt, const PetInteractionInput& input, PetIdleOutput& out) {
  const double t = f.t;
  for (auto& [sway, waypoint] : physics) {
    const double sample = waypoint->sample(t);
    out.physicsInput[sway.id] = still || minimal_ ? 0 : f.env * sway.amplitude * sample;
  }
  out.meshStickers = minimal_ ? petZeroMeshStickers() : f.meshStickers;

  auto fadeFrom = [](std::map<std::string, double>& now, const std::map<std::string, double>& from, const char* key,
                     double u) {
    auto old = from.find(key);
    auto current = now.find(key);
    if (old == from.end() || current == now.end()) return;
    current->second = old->second + u * (current->second - old->second);
  };
  if (minimalFrom) {
    minimalElapsed += std::max(0.0, dt);
    const double u = smoothstep(minimalElapsed / rules.engine.faceOut);
    for (const char* key : {"ParamAngleX", "ParamAngleY", "ParamAngleZ", "ParamEyeBallX", "ParamEyeBallY", "Breath"}) {
      fadeFrom(out.pre, minimalFrom->pre, key, u);
    }
    for (auto& [key, value] : out.post) fadeFrom(out.post, minimalFrom->post, key.c_str(), u);
    if (u >= 1) minimalFrom.reset();
  }

  const bool liveOutside = f.liveSpeech && !f.cancelWindow;
  if (speechCancellation && !f.plan && !liveOutside) {
    const double release = speechDuration("cancelRelease");
    const double u = smoothstep((t - speechCancellation->at) / release);
    const auto& from = speechCancellation->from;
    if (from && !minimal_) {
      for (const char* key :
           {"ParamAngleX", "ParamAngleY", "ParamAngleZ", "ParamEyeBallX", "ParamEyeBallY", "ParamEyeLOpen",
            "ParamEyeROpen", "ParamMouthForm", "ParamBrowLForm", "ParamBrowRForm", "Param93"}) {
        fadeFrom(out.pre, from->pre, key, u);
      }
      for (auto& [key, value] : out.post) fadeFrom(out.post, from->post, key.c_str(), u);
    }
    const double snapshotMouth = from ? valueOr(from->pre, "ParamMouthOpenY", 0) : 0;
    out.pre["ParamMouthOpenY"] = minimal_ ? 0 : snapshotMouth * (1 - u);
    if (t >= speechCancellation->at + release + speechDuration("afterPause")) speechCancellation.reset();
  }
  (void)input;
}

void PetIdleDirector::finalOverlays(FrameState& f, PetIdleOutput& out) {
  const double t = f.t;
  const auto& engine = rules.engine;
  auto& pre = out.pre;

  bool nodding = true;
  if (still || f.restAmount > 0 || f.cancelWindow || f.engaged || minimal_) nodding = false;
  if (surroundings && (surroundings->blocked.value_or(false) || surroundings->dozing)) nodding = false;
  if (!speechPlans.empty() && t >= speechPlans.front()->startAt && t < speechPlans.back()->release) nodding = false;
  if (nodding && !reactionNames().empty()) nodding = false;
  for (const auto& a : active) {
    if (a.start > t) continue;
    if (a.reason == "interaction" || a.reason == "scripted" || a.reason == "speech" ||
        a.reason.rfind("expression_", 0) == 0) {
      nodding = false;
    }
  }
  if (bodyState.at("nodOff") == 0) nodding = false;
  if (!nodding) {
    nodTime.reset();
    nodElapsed = 0;
  } else {
    if (nodTime) nodElapsed += std::max(0.0, t - *nodTime);
    nodTime = t;
  }

  out.reshapes = reshapes;
  lastOutput = out;

  pre["ParamEyeBallY"] = std::clamp(pre["ParamEyeBallY"] + valueOr(face, "eyeY", 0), -1.0, 1.0);

  if (nodTime) {
    const auto [dy, eyes] = petNodOffPose(rules.nodOff, nodElapsed);
    const double n = bodyState.at("nodOff");
    pre["ParamAngleY"] = std::clamp(pre["ParamAngleY"] + dy * n, -engine.angleMax, engine.angleMax);
    const double factor = n * (eyes - 1) + 1;
    pre["ParamEyeLOpen"] = clamp01(pre["ParamEyeLOpen"] * factor);
    pre["ParamEyeROpen"] = clamp01(pre["ParamEyeROpen"] * factor);
  }

  bool freezing = false;
  for (const auto& frame : f.expressionFrames) {
    if (frame.freeze != 0) freezing = true;
  }
  if (freezing) {
    if (!frozenPose) frozenPose = out;
    for (const char* key : {"ParamAngleX", "ParamAngleY", "ParamAngleZ", "Breath"}) {
      auto frozen = frozenPose->pre.find(key);
      if (frozen == frozenPose->pre.end()) {
        pre.erase(key);
      } else {
        pre[key] = frozen->second;
      }
    }
    out.post = frozenPose->post;
    out.physicsInput = frozenPose->physicsInput;
  } else {
    frozenPose.reset();
  }

  for (const auto& frame : f.expressionFrames) {
    const double weight = frame.weight.value_or(0);
    for (const auto& [parameter, value] : frame.targets) {
      const bool eye = parameter == "ParamEyeLOpen" || parameter == "ParamEyeROpen";
      const double w = eye ? frame.eyeWeight : weight;
      double& current = pre[parameter];
      current += w * (value - current);
      if (eye && frame.noBlink != 0) current = std::max(current, value);
    }
    for (const auto& [parameter, value] : frame.offsets) {
      const double sign = valueOr(rules.expressionRules.offsetSigns, parameter, 1);
      const double limit = parameter.rfind("ParamAngle", 0) == 0 ? engine.angleMax : 1;
      double& current = pre[parameter];
      current = std::clamp(current + sign * value, -limit, limit);
    }
    for (const auto& [key, value] : frame.reshapes) {
      auto it = out.reshapes.find(key);
      if (it == out.reshapes.end()) continue;
      double& c = it->second;
      if (endsWith(key, "Out") || endsWith(key, "In")) {
        if (std::fabs(value) >= std::fabs(c)) c = value;
      } else {
        c = std::max(c, value);
      }
    }
    bool anyMesh = false;
    for (const auto& [key, value] : frame.meshStickers) {
      if (value > 0) anyMesh = true;
    }
    if (anyMesh) {
      out.meshStickers = petZeroMeshStickers();
      for (const auto& [key, value] : frame.meshStickers) out.meshStickers[key] = value;
    }
  }

  const double wink = std::max(f.reactionWink, valueOr(face, "wink", 0));
  if (wink > 0) pre["ParamEyeROpen"] = std::max(0.0, pre["ParamEyeROpen"] * (1 - wink));
  const double k = std::max(pre["ParamEyeLOpen"], pre["ParamEyeROpen"]);
  auto smile = out.reshapes.find("smileEyes");
  if (smile != out.reshapes.end()) smile->second *= clamp01((1 - k) / rules.expressionRules.smileClosure);
}

}  // namespace kw
