#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetSurroundingsFactors.h"

// The head and body spring, idle motion, face and reshapes, the parameter
// formulas and the overlays laid on last.

namespace kw {

namespace {

constexpr double pi = 3.14159265358979323846;

using Parameter = PetPoseParameter;
using Channel = PetLayerChannel;
using Face = PetIdleDirector::FaceValues;
using Body = PetIdleDirector::BodyTarget;

double smoothstep(double x) {
  const double y = std::clamp(x, 0.0, 1.0);
  return y * y * (3 - 2 * y);
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// Moves `now`'s value of `slot` from `from`'s by u, when both hold one.
void fadeFrom(PetSlotValues& now, const PetSlotValues& from, PetSlot slot, double u) {
  if (!from.has(slot) || !now.has(slot)) return;
  const double old = from.valueOr(slot, 0);
  now[slot] = old + u * (now[slot] - old);
}

// The five mesh stickers, all at 0.
void zeroMeshStickers(PetSlotValues& meshStickers) {
  meshStickers.clear();
  for (PetSlot slot = 0; slot < petMeshStickerNames().size(); ++slot) meshStickers.set(slot, 0);
}

}  // namespace

void PetIdleDirector::headAndSpring(FrameState& f, double dt) {
  const auto& engine = rules_.engine;
  auto& motion = motion_;
  const bool minimal = controls_.minimal;
  std::array<double, 6> base;
  for (std::size_t c = 0; c < base.size(); ++c) base[c] = motion.body.values[c];
  f.headOwnGaze = !minimal && (!f.io.gaze || (f.plan && controls_.still));
  double headX = f.targetX;
  double headY = f.targetY;
  double jitterX = 0;
  double jitterY = 0;
  if (f.headOwnGaze) {
    const auto& surroundings = controls_.surroundings;
    const PetBodyRules::Gaze point =
        eyes_.headGazeRecord == resolved_->workGaze && surroundings
            ? petWorkGaze(rules_, surroundings->workPoint, surroundings->face, surroundings->toward)
            : *eyes_.headGazeRecord;
    headX = point.x;
    headY = point.y;
    jitterX = eyes_.headJitter.x * rules_.gazeVariation.headJitterScale;
    jitterY = eyes_.headJitter.y * rules_.gazeVariation.headJitterScale;
  }
  const double amp = motion.body[Body::amp];
  base[Body::x] += amp * engine.headX * (headX + jitterX);
  base[Body::y] += amp * engine.headY * (headY + jitterY);

  if (minimal || f.t >= eyes_.stallUntil) {
    const double k = motion.body[Body::stiffness];
    for (std::size_t c = 0; c < base.size(); ++c) {
      double& v = motion.vel[c];
      double& position = motion.cur[c];
      v += dt * (k * (base[c] - position) - 2 * std::sqrt(k) * v);
      position += dt * v;
    }
  }
}

void PetIdleDirector::idleMotionAndFace(FrameState& f, double dt) {
  const double t = f.t;
  const auto& engine = rules_.engine;
  auto& motion = motion_;
  const bool minimal = controls_.minimal;
  const auto& idle = f.p->idle;
  const double m =
      controls_.still || minimal ? 0 : motion.body[Body::amp] * f.layer[Channel::still] * f.factors.ambientAmplitude;
  const double amplitude = idle.sway * m * motion.body[Body::sway];

  breathStep(f);

  f.env = streams_.envelope.sample(t);
  const double dx = streams_.drifts[0].sample(t);
  const double dz = streams_.drifts[1].sample(t);
  const double dl = streams_.drifts[2].sample(t);
  const double scale = rules_.idleDrift.scale;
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

  Face target = faceTarget(rules_, f.pf, *f.m->face, f.gain, eyes_.wYou);
  if (minimal) {
    target[Face::eyeY] = 0;
    motion.face[Face::eyeY] = 0;
    target[Face::tear] = 0;
    motion.face[Face::tear] = 0;
  }
  const auto& interactionFace = f.io.face;
  if (interactionFace && !minimal) {
    const double weight = interactionFace->weight;
    const Resolved::PersonaEntry& who = resolved_->personas[effectivePersonaIndex()];
    const Resolved::MoodEntry& blend = resolved_->moods[interactionFace->moodIndex];
    const Face restTarget = restFaceTarget(rules_, *who.persona, *who.face, *blend.mood, *blend.face, blend.warm,
                                           personaAndMood_.intensityValue);
    for (std::size_t key = 0; key < Face::count; ++key) {
      target.values[key] += weight * (restTarget.values[key] - target.values[key]);
    }
  }
  for (std::size_t key = 0; key < Face::count; ++key) {
    const double restValue = key == Face::eyes ? engine.restEyes : 0.0;
    double& current = motion.face.values[key];
    const double a = std::fabs(target.values[key] - restValue);
    const double b = std::fabs(current - restValue);
    const double tau = b < a ? engine.faceIn : engine.faceOut;
    current += std::min(1.0, dt / tau) * (target.values[key] - current);
  }

  std::array<double, Resolved::reshapeKeys> goal = f.m->reshapeGoal;
  if (interactionFace && !minimal) {
    const double weight = interactionFace->weight;
    const auto& blend = resolved_->moods[interactionFace->moodIndex].reshapeGoal;
    for (std::size_t key = 0; key < goal.size(); ++key) goal[key] += weight * (blend[key] - goal[key]);
  }
  for (PetSlot key = 0; key < goal.size(); ++key) {
    double& c = motion.reshapes[key];
    if (minimal) {
      c = 0;
      continue;
    }
    const double g = goal[key];
    const double tau = std::fabs(g) > std::fabs(c) ? engine.faceIn : engine.faceOut;
    c += (g - c) * std::min(1.0, dt / tau);
  }
}

void PetIdleDirector::assemble(FrameState& f, PetIdleOutput& out) {
  const double t = f.t;
  const auto& engine = rules_.engine;
  const auto& layer = f.layer;
  const auto& motion = motion_;
  const auto& face = motion.face;
  const bool minimal = controls_.minimal;
  auto& pre = out.pre;

  const double drift =
      f.plan && !controls_.still && !minimal ? rules_.speechPlan.headDrift * streams_.drifts[0].sample(t) : 0;
  const double X =
      drift + f.speechX + (f.swayX + layer[Channel::x] + motion.cur[Body::x] - f.speechX) * (1 - layer[Channel::toYou]);
  const double breath = minimal ? 0 : motion.body[Body::depth] * engine.breathY * f.breathSin * engine.breathScale;
  const double Y = f.speechY + (breath + f.bob + motion.cur[Body::y] + layer[Channel::y] - f.speechY) *
                                   (1 - layer[Channel::toYou] * engine.toYouY);
  const double Z = f.swayZ + motion.cur[Body::z] + layer[Channel::z];
  pre.set(Parameter::angleX, std::clamp(X, -engine.angleMax, engine.angleMax));
  pre.set(Parameter::angleY, std::clamp(Y, -engine.angleMax, engine.angleMax));
  pre.set(Parameter::angleZ, std::clamp(Z, -engine.angleMax, engine.angleMax));

  const double v = f.lookValue;
  const double left = clamp01(f.blinkFactor * face[Face::eyes] * layer[Channel::eyes]);
  pre.set(Parameter::eyeLOpen, left);
  pre.set(Parameter::eyeROpen, left * (1 - std::min(engine.asymMax, face[Face::asym] + layer[Channel::asym])));
  const double eyeDegrees = rules_.eyeDegrees;
  pre.set(Parameter::eyeBallX,
          std::clamp(
              ((1 - v) * ((f.leadX + layer[Channel::x]) * (1 - layer[Channel::toYou]) + eyes_.eyeX) - X) / eyeDegrees,
              -1.0, 1.0));
  pre.set(
      Parameter::eyeBallY,
      std::clamp(((1 - v) * ((f.leadY + layer[Channel::y]) * (1 - layer[Channel::toYou] * engine.toYouY) + eyes_.eyeY) -
                  Y) / eyeDegrees +
                     layer[Channel::ey],
                 -1.0, 1.0));

  const auto& mouth = rules_.speechPlan.mouth;
  double speechForm = 0;
  if (!minimal && f.plan && f.plan->segment.envelope && !f.plan->segment.envelope->empty()) {
    speechForm = std::max(-mouth.formMax, std::min(mouth.formMax, mouth.formMax * (f.io.lip - mouth.formCenter)));
  }
  pre.set(Parameter::mouthForm, std::clamp(face[Face::mouth] + layer[Channel::mouth] + speechForm, -1.0, 1.0));
  pre.set(Parameter::mouthOpenY,
          f.io.speaking && !minimal ? f.io.lip : clamp01(face[Face::open] + layer[Channel::open]));
  const double brow = std::clamp(face[Face::brow] + layer[Channel::brow], -1.0, 1.0);
  pre.set(Parameter::browLForm, brow);
  pre.set(Parameter::browRForm, brow);
  pre.set(Parameter::blush, clamp01(face[Face::blush] + layer[Channel::blush]));
  pre.set(Parameter::tears, clamp01(face[Face::tear] + layer[Channel::tear]));
  pre.set(Parameter::breath,
          motion.body[Body::depth] * (engine.breathUnitOffset + engine.breathUnitScale * f.breathSin));

  f.stickers.forEach([&](PetSlot slot, double value) { pre.set(slot, value); });

  f.restAmount = !minimal && t < pose_.restingUntil ? 1 : 0;
  if (f.restAmount > 0) {
    const double r = f.restAmount;
    pre[Parameter::eyeLOpen] *= 1 - r;
    pre[Parameter::eyeROpen] *= 1 - r;
    pre[Parameter::angleX] *= 1 - r;
    pre[Parameter::mouthOpenY] *= 1 - r;
    pre[Parameter::angleY] = (1 - r) * pre[Parameter::angleY] - r * engine.restAngle;
    pre.set(Parameter::rest, r);
  }
  if (!minimal && pose_.sticker) {
    if (engine.stickerAt <= t && t < engine.stickerAt + engine.stickerDuration) pre.set(*resolved_->stickerSlot, 1);
    if (resolved_->starSticker && t >= engine.stickerAt) {
      const double x = (t - engine.stickerAt) / engine.starTime;
      pre.set(Parameter::star, std::min(engine.starMax, engine.starMax * x * x));
    }
  }

  out.post.set(Parameter::bodyAngleZ1,
               std::clamp(f.swayLean + motion.cur[Body::lean] + layer[Channel::lean], -engine.leanMax, engine.leanMax));
  out.post.set(Parameter::bodyAngleX,
               std::clamp(motion.cur[Body::turn] + layer[Channel::turn], -engine.turnMax, engine.turnMax));
  out.post.set(Parameter::bodyAngleY,
               std::clamp(motion.cur[Body::slump] + layer[Channel::slump] + f.bob * engine.bobSlump, -engine.slumpMax,
                          engine.slumpMax));
  const double shimmer = minimal ? 0 : engine.shimmerAmp * clamp01(face[Face::shimmer] + layer[Channel::shimmer]);
  if (shimmer > engine.shimmerMin) {
    out.postAdd.set(Parameter::shimmer1, shimmer * std::sin(2 * pi * t / engine.shimmerPeriod1));
    out.postAdd.set(Parameter::shimmer2, shimmer * std::sin(2 * pi * t / engine.shimmerPeriod2 + engine.shimmerPhase2));
    out.postAdd.set(Parameter::shimmer3, shimmer * std::sin(2 * pi * t / engine.shimmerPeriod3 + engine.shimmerPhase3));
    out.postAdd.set(Parameter::shimmer4, shimmer * std::sin(2 * pi * t / engine.shimmerPeriod4 + engine.shimmerPhase4));
  }
}

void PetIdleDirector::physicsAndFades(FrameState& f, double dt, PetIdleOutput& out) {
  const double t = f.t;
  const bool minimal = controls_.minimal;
  for (std::size_t i = 0; i < streams_.physics.size(); ++i) {
    auto& [sway, waypoint] = streams_.physics[i];
    const double sample = waypoint.sample(t);
    out.physicsInput.set(resolved_->physicsSlots[i], controls_.still || minimal ? 0 : f.env * sway.amplitude * sample);
  }
  if (minimal) {
    zeroMeshStickers(out.meshStickers);
  } else {
    out.meshStickers = f.meshStickers;
  }

  auto& pose = pose_;
  if (pose.minimalFrom) {
    pose.minimalElapsed += std::max(0.0, dt);
    const double u = smoothstep(pose.minimalElapsed / rules_.engine.faceOut);
    for (PetSlot slot : {Parameter::angleX, Parameter::angleY, Parameter::angleZ, Parameter::eyeBallX,
                         Parameter::eyeBallY, Parameter::breath}) {
      fadeFrom(out.pre, pose.minimalFrom->pre, slot, u);
    }
    const PetSlotValues& from = pose.minimalFrom->post;
    out.post.forEach([&](PetSlot slot, double) { fadeFrom(out.post, from, slot, u); });
    if (u >= 1) pose.minimalFrom.reset();
  }

  auto& cancellation = speech_.cancellation;
  const bool liveOutside = f.liveSpeech && !f.cancelWindow;
  if (cancellation && !f.plan && !liveOutside) {
    const double release = resolved_->cancelRelease;
    const double u = smoothstep((t - cancellation->at) / release);
    const auto& from = cancellation->from;
    if (from && !minimal) {
      for (PetSlot slot : {Parameter::angleX, Parameter::angleY, Parameter::angleZ, Parameter::eyeBallX,
                           Parameter::eyeBallY, Parameter::eyeLOpen, Parameter::eyeROpen, Parameter::mouthForm,
                           Parameter::browLForm, Parameter::browRForm, Parameter::blush}) {
        fadeFrom(out.pre, from->pre, slot, u);
      }
      out.post.forEach([&](PetSlot slot, double) { fadeFrom(out.post, from->post, slot, u); });
    }
    const double snapshotMouth = from ? from->pre.valueOr(Parameter::mouthOpenY, 0) : 0;
    out.pre.set(Parameter::mouthOpenY, minimal ? 0 : snapshotMouth * (1 - u));
    if (t >= cancellation->at + release + resolved_->afterPause) cancellation.reset();
  }
}

void PetIdleDirector::finalOverlays(FrameState& f, PetIdleOutput& out) {
  const double t = f.t;
  const auto& engine = rules_.engine;
  auto& motion = motion_;
  auto& pose = pose_;
  auto& pre = out.pre;

  bool nodding = true;
  if (controls_.still || f.restAmount > 0 || f.cancelWindow || f.engaged || controls_.minimal) nodding = false;
  const auto& surroundings = controls_.surroundings;
  if (surroundings && (surroundings->blocked.value_or(false) || surroundings->dozing)) nodding = false;
  const auto& plans = speech_.plans;
  if (!plans.empty() && t >= plans.front()->startAt && t < plans.back()->release) nodding = false;
  if (nodding && reacting()) nodding = false;
  for (const auto& a : actions_.active) {
    if (a.start > t) continue;
    if (a.reason == PetActionReason::interaction || a.reason == PetActionReason::scripted ||
        a.reason == PetActionReason::speech || isExpressionReason(a.reason)) {
      nodding = false;
    }
  }
  if (motion.body[Body::nodOff] == 0) nodding = false;
  if (!nodding) {
    motion.nodTime.reset();
    motion.nodElapsed = 0;
  } else {
    if (motion.nodTime) motion.nodElapsed += std::max(0.0, t - *motion.nodTime);
    motion.nodTime = t;
  }

  out.reshapes = motion.reshapes;
  pose.lastOutput = out;
  pose.hasLastOutput = true;

  pre.set(Parameter::eyeBallY, std::clamp(pre[Parameter::eyeBallY] + motion.face[Face::eyeY], -1.0, 1.0));

  if (motion.nodTime) {
    const auto [dy, eyes] = nodOffPose();
    const double n = motion.body[Body::nodOff];
    pre.set(Parameter::angleY, std::clamp(pre[Parameter::angleY] + dy * n, -engine.angleMax, engine.angleMax));
    const double factor = n * (eyes - 1) + 1;
    pre.set(Parameter::eyeLOpen, clamp01(pre[Parameter::eyeLOpen] * factor));
    pre.set(Parameter::eyeROpen, clamp01(pre[Parameter::eyeROpen] * factor));
  }

  bool freezing = false;
  for (const auto& frame : f.expressionFrames) {
    if (frame.freeze != 0) freezing = true;
  }
  if (freezing) {
    if (!pose.frozen) {
      pose.frozenPose = out;
      pose.frozen = true;
    }
    for (PetSlot slot : {Parameter::angleX, Parameter::angleY, Parameter::angleZ, Parameter::breath}) {
      if (pose.frozenPose.pre.has(slot)) {
        pre.set(slot, pose.frozenPose.pre.valueOr(slot, 0));
      } else {
        pre.erase(slot);
      }
    }
    out.post = pose.frozenPose.post;
    out.physicsInput = pose.frozenPose.physicsInput;
  } else {
    pose.frozen = false;
  }

  for (const auto& frame : f.expressionFrames) {
    const PetCompiledAction& action = *frame.action;
    const double weight = frame.weight.value_or(0);
    for (const auto& target : action.targets) {
      const double value = frame.value(target);
      const bool eye = target.slot == Parameter::eyeLOpen || target.slot == Parameter::eyeROpen;
      const double w = eye ? frame.eyeWeight : weight;
      double& current = pre[target.slot];
      current += w * (value - current);
      if (eye && frame.noBlink != 0) current = std::max(current, value);
    }
    for (const auto& offset : action.offsets) {
      const double value = frame.value(offset);
      const double limit = resolved_->offsetLimit[offset.slot];
      double& current = pre[offset.slot];
      current = std::clamp(current + resolved_->offsetSign[offset.slot] * value, -limit, limit);
    }
    for (const auto& reshape : action.reshapes) {
      if (!out.reshapes.has(reshape.slot)) continue;
      const double value = frame.value(reshape);
      double& c = out.reshapes[reshape.slot];
      if (resolved_->magnitudeWins[reshape.slot]) {
        if (std::fabs(value) >= std::fabs(c)) c = value;
      } else {
        c = std::max(c, value);
      }
    }
    bool anyMesh = false;
    for (const auto& sticker : action.meshStickers) {
      if (frame.value(sticker) > 0) anyMesh = true;
    }
    if (anyMesh) {
      zeroMeshStickers(out.meshStickers);
      for (const auto& sticker : action.meshStickers) out.meshStickers.set(sticker.slot, frame.value(sticker));
    }
  }

  const double wink = std::max(f.reactionWink, motion.face[Face::wink]);
  if (wink > 0) pre.set(Parameter::eyeROpen, std::max(0.0, pre[Parameter::eyeROpen] * (1 - wink)));
  const double k = std::max(pre[Parameter::eyeLOpen], pre[Parameter::eyeROpen]);
  if (out.reshapes.has(resolved_->smileEyes)) {
    out.reshapes[resolved_->smileEyes] *= clamp01((1 - k) / rules_.expressionRules.smileClosure);
  }
}

}  // namespace kw
