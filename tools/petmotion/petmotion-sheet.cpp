// petmotion-sheet: the character as a user sees it at the peaks of its
// motion, drawn from the idle director's own frames on the shipped model.
// Three rows for each persona of the rules, nine cards to a row:
//   1. moods: neutral, warm, playful, excited, affectionate, tired, sulking,
//      curious, angry, each about four seconds after the mood is set, at
//      a moment with the eyes open;
//   2. reactions, in the rules' order (caught, greet, headpat, remind,
//      shake, sting, tap, wake in the shipped rules), each at the moment
//      its curve for the persona moves most;
//   3. speech and touch: a reply at its widest mouth, at its first nod and
//      its first tilt; three quick taps and the fourth that escalates;
//      being carried, and being put down.
// The director runs without idle gestures (a "quiet" span), so that the
// cards show what is asked for and not a gesture that happened to run.
// With --at it draws instead the whole figure at one moment of a run of a
// timeline (the standard one unless --timeline is given), as petmotion
// plays it, with the limbs posed as the character view poses them: the
// drag pose while carried, the slump while away or dozing, else the clip of
// the action the director started. With --strip it draws a persona's
// ordinary idle, whole figures one second apart, for that many seconds.
//
//   petmotion-sheet [--rules FILE] [--presentation DIR] --out FILE.png
//   petmotion-sheet [--rules FILE] [--presentation DIR] [--timeline FILE]
//                   [--persona NAME] --at SECONDS --out FILE.png
//   petmotion-sheet [--rules FILE] [--presentation DIR] [--persona NAME]
//                   --strip SECONDS --out FILE.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "character/layers/PetDragLimbs.h"
#include "character/render/RigImage.h"
#include "support/base/ProcessEntry.h"
#include "support/json/JSON.h"
#include "tools/brannock/BrannockContactSheet.h"
#include "tools/brannock/BrannockStage.h"
#include "tools/petmotion/PetMotionTimeline.h"

namespace {

constexpr int kColumns = 9;
constexpr double kFps = 30;

const char* const kMoods[] = {"neutral", "warm",    "playful", "excited", "affectionate",
                              "tired",   "sulking", "curious", "angry"};

kw::brannock::Pose poseOf(const kw::PetMotionFrame& frame) {
  kw::brannock::Pose pose;
  pose.parameters = frame.pre;
  pose.post = frame.post;
  pose.reshapes = frame.reshapes;
  pose.stickers = frame.meshStickers;
  return pose;
}

const kw::PetMotionFrame& frameAt(const std::vector<kw::PetMotionFrame>& frames, double t) {
  const auto index =
      static_cast<std::size_t>(std::clamp(std::lround(t * kFps), 0L, static_cast<long>(frames.size()) - 1));
  return frames[index];
}

bool during(const kw::PetMotionTimeline& timeline, const std::string& kind, double t) {
  return std::any_of(timeline.steps.begin(), timeline.steps.end(), [&](const kw::PetMotionStep& step) {
    return step.kind == kind && step.from <= t && t < step.to + 1 / timeline.fps;
  });
}

// The limb pose of each frame of a run, as the character view chooses it:
// the drag limbs stepped through the carry steps, the doze clip held while
// away or dozing and let go on waking, and otherwise the clip of an action
// the director started, one clip at a time, none under the drag pose.
std::vector<std::optional<kw::PetLimbPose>> limbPoses(const kw::PetLimbActions& limbs,
                                                      const kw::PetMotionTimeline& timeline,
                                                      const std::vector<kw::PetMotionFrame>& frames) {
  std::vector<std::optional<kw::PetLimbPose>> poses;
  poses.reserve(frames.size());
  kw::PetDragLimbs drag(limbs.rules().drag);
  std::optional<std::string> clip;
  double started = 0;
  const std::string doze(kw::PetLimbActions::dozeClip);
  for (const kw::PetMotionFrame& frame : frames) {
    const bool carried = during(timeline, "carry", frame.t);
    const auto values = drag.step(frame.t, carried, 0, false);
    const bool dozing = during(timeline, "away", frame.t) || during(timeline, "dozing", frame.t);
    if (dozing && clip != doze && limbs.rules().actions.count(doze) != 0) {
      clip = doze;
      started = frame.t;
    } else if (!dozing && clip == doze) {
      clip.reset();
    }
    if (!clip && !carried && !values) {
      for (const auto& event : frame.events) {
        if (event.event != "pet.action" || !event.kind) continue;
        if (const auto name = limbs.clipFor(*event.kind, timeline.persona)) {
          clip = std::string(*name);
          started = frame.t;
          break;
        }
      }
    }
    std::optional<kw::PetLimbPose> pose = limbs.rules().drag.pose(values);
    if (!pose && clip) {
      pose = limbs.evaluate(*clip, frame.t - started);
      if (!pose) clip.reset();
    }
    poses.push_back(std::move(pose));
  }
  return poses;
}

kw::PetMotionTimeline quietTimeline(const std::string& persona, double seconds) {
  kw::PetMotionTimeline timeline;
  timeline.seconds = seconds;
  timeline.fps = kFps;
  timeline.persona = persona;
  timeline.steps.push_back({"quiet", 0, seconds, "", 0});
  return timeline;
}

// How far a reaction's curve for the persona (or the curve it falls back
// to) has moved the character at time t: angles count by the tenth of a
// degree's worth of a face value, so that a head turn and a smile weigh
// alike.
double reactionPeak(const kw::PetBodyRules& rules, const std::string& name, const std::string& persona) {
  const kw::PetBodyRules::Reaction& reaction = rules.reactions.at(name);
  const auto own = reaction.by.find(persona);
  const kw::PetBodyRules::Curve& curve = own != reaction.by.end() ? own->second : reaction.by.at("cool-tsun");
  double best = 0, bestAt = reaction.d / 2;
  for (int i = 0; i <= 60; ++i) {
    const double t = reaction.d * i / 60;
    double size = 0;
    for (const auto& [channel, value] : rules.evaluate(curve.channels, t, reaction.d, 1, 0)) {
      if (channel == "eyes") {
        size += std::fabs(1 - value);
      } else if (channel == "x" || channel == "y" || channel == "z" || channel == "lean" || channel == "turn" ||
                 channel == "slump" || channel == "ex") {
        size += std::fabs(value) / 10;
      } else {
        size += std::fabs(value);
      }
    }
    if (size > best) {
      best = size;
      bestAt = t;
    }
  }
  return bestAt;
}

std::vector<kw::brannock::SheetCell> personaRows(const std::shared_ptr<kw::PetBodyRules>& rules,
                                                 const std::string& persona) {
  std::vector<kw::brannock::SheetCell> cells;
  auto add = [&](const kw::PetMotionFrame& frame) { cells.push_back({poseOf(frame), true, false}); };
  auto pad = [&] {
    while (cells.size() % kColumns != 0) cells.push_back({{}, true, true});
  };

  // Moods, about four seconds after each is set: the body has blended and
  // the face has settled.
  kw::PetMotionTimeline moods = quietTimeline(persona, 5.0 * std::size(kMoods));
  for (std::size_t i = 0; i < std::size(kMoods); ++i) moods.steps.push_back({"mood", 5.0 * i, 5.0 * i, kMoods[i], 0});
  const auto moodFrames = kw::petRunMotion(rules, moods);
  for (std::size_t i = 0; i < std::size(kMoods); ++i) {
    // Of the frames around that moment, one whose eyes are open widest, so
    // that a blink does not stand for the mood.
    const kw::PetMotionFrame* open = &frameAt(moodFrames, 5.0 * i + 3.5);
    for (double t = 5.0 * i + 3.5; t <= 5.0 * i + 4.5; t += 1 / kFps) {
      const kw::PetMotionFrame& frame = frameAt(moodFrames, t);
      if (frame.pre.at("ParamEyeLOpen") > open->pre.at("ParamEyeLOpen") + 0.01) open = &frame;
    }
    add(*open);
  }
  pad();

  // Reactions, three seconds apart.
  kw::PetMotionTimeline reactions = quietTimeline(persona, 2 + 3.0 * static_cast<double>(rules->reactions.size()));
  double at = 2;
  for (const auto& [name, reaction] : rules->reactions) {
    reactions.steps.push_back({"react", at, at, name, 0});
    at += 3;
  }
  const auto reactionFrames = kw::petRunMotion(rules, reactions);
  at = 2;
  for (const auto& [name, reaction] : rules->reactions) {
    add(frameAt(reactionFrames, at + reactionPeak(*rules, name, persona)));
    at += 3;
  }
  pad();

  // A reply, four quick taps, a carry.
  kw::PetMotionTimeline life = quietTimeline(persona, 17);
  life.steps.push_back({"say", 2, 2, "Hmm... okay, that looks right. Nice work!", 3.2});
  for (double tap : {8.0, 8.3, 8.6, 8.9}) life.steps.push_back({"tap", tap, tap, "", 0});
  life.steps.push_back({"carry", 12, 15, "", 0});
  const auto lifeFrames = kw::petRunMotion(rules, life);
  const double begin = 2 + kw::petMotionAudioDelay;
  const kw::PetMotionFrame* widest = &frameAt(lifeFrames, begin);
  std::optional<double> nod, tilt;
  for (const auto& frame : lifeFrames) {
    if (frame.t >= begin && frame.t < begin + 3.2) {
      const auto open = frame.pre.find("ParamMouthOpenY");
      if (open != frame.pre.end() && open->second > widest->pre.at("ParamMouthOpenY")) widest = &frame;
    }
    for (const auto& event : frame.events) {
      if (event.event != "pet.action" || !event.kind || !event.durationMs) continue;
      // A beat peaks halfway through.
      const double peak = frame.t + *event.durationMs / 2000;
      if (*event.kind == "speechNod" && !nod) nod = peak;
      if (*event.kind == "speechTilt" && !tilt) tilt = peak;
    }
  }
  add(*widest);
  add(frameAt(lifeFrames, nod.value_or(begin)));
  add(frameAt(lifeFrames, tilt.value_or(begin)));
  for (double tap : {8.0, 8.3, 8.6}) add(frameAt(lifeFrames, tap + 0.2));
  add(frameAt(lifeFrames, 8.9 + 0.6));
  add(frameAt(lifeFrames, 14));
  add(frameAt(lifeFrames, 15.3));
  pad();
  return cells;
}

int usage() {
  std::fputs(
      "usage: petmotion-sheet [--rules FILE] [--presentation DIR] --out FILE.png\n"
      "       petmotion-sheet [--rules FILE] [--presentation DIR] [--timeline FILE] [--persona NAME]\n"
      "                       --at SECONDS --out FILE.png\n"
      "       petmotion-sheet [--rules FILE] [--presentation DIR] [--persona NAME] --strip SECONDS\n"
      "                       --out FILE.png\n",
      stderr);
  return 2;
}

void write(const std::string& path, const std::string& png) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(png.data(), static_cast<std::streamsize>(png.size()));
  if (!file || png.empty()) throw std::runtime_error("cannot write " + path);
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (!kw::openClosedStandardStreams()) return 1;
  std::string rulesPath, presentation = KW_PRESENTATION_DIR, out, timelinePath, persona;
  std::optional<double> at, strip;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--rules" && more) {
      rulesPath = argv[++i];
    } else if (arg == "--presentation" && more) {
      presentation = argv[++i];
    } else if (arg == "--out" && more) {
      out = argv[++i];
    } else if (arg == "--timeline" && more) {
      timelinePath = argv[++i];
    } else if (arg == "--persona" && more) {
      persona = argv[++i];
    } else if (arg == "--strip" && more) {
      char* end = nullptr;
      const char* text = argv[++i];
      strip = std::strtod(text, &end);
      if (end == text || *end != '\0' || !std::isfinite(*strip) || *strip < 1 || *strip > 600) return usage();
    } else if (arg == "--at" && more) {
      char* end = nullptr;
      const char* text = argv[++i];
      at = std::strtod(text, &end);
      if (end == text || *end != '\0' || !std::isfinite(*at) || *at < 0) return usage();
    } else {
      return usage();
    }
  }
  if (out.empty() || (at && strip) || (strip && !timelinePath.empty()) ||
      (!at && !strip && (!timelinePath.empty() || !persona.empty()))) {
    return usage();
  }
  try {
    const auto rules = kw::PetBodyRules::load(rulesPath.empty() ? kw::petShippedRulesPath() : rulesPath);
    kw::brannock::Stage stage(presentation);
    if (at) {
      kw::PetMotionTimeline timeline = timelinePath.empty()
                                           ? kw::PetMotionTimeline::standard()
                                           : kw::PetMotionTimeline::decode(kw::parseJSON(readText(timelinePath)));
      if (!persona.empty()) {
        if (rules->findPersona(persona) == nullptr) throw std::runtime_error("the rules have no persona " + persona);
        timeline.persona = persona;
      }
      if (*at >= timeline.seconds) throw std::runtime_error("--at lies beyond the timeline's end");
      timeline.seconds = *at + 1 / timeline.fps;
      const auto frames = kw::petRunMotion(rules, timeline);
      kw::brannock::Pose pose = poseOf(frames.back());
      pose.limbs = limbPoses(stage.limbs(), timeline, frames).back();
      const std::vector<std::uint8_t> rgba = stage.draw(pose, 400, 600, 1);
      write(out, kw::render::encodePng(rgba.data(), 400, 600, true));
      return 0;
    }
    if (strip) {
      kw::PetMotionTimeline timeline;
      timeline.fps = kFps;
      timeline.seconds = *strip + 1 / kFps;
      if (!persona.empty()) {
        if (rules->findPersona(persona) == nullptr) throw std::runtime_error("the rules have no persona " + persona);
        timeline.persona = persona;
      }
      const auto frames = kw::petRunMotion(rules, timeline);
      const auto limbs = limbPoses(stage.limbs(), timeline, frames);
      std::vector<kw::brannock::SheetCell> cells;
      for (double second = 1; second <= *strip; second += 1) {
        const auto index = static_cast<std::size_t>(
            std::clamp(std::lround(second * kFps), 0L, static_cast<long>(frames.size()) - 1));
        kw::brannock::Pose pose = poseOf(frames[index]);
        pose.limbs = limbs[index];
        cells.push_back({pose, false, false});
      }
      const int columns = static_cast<int>(std::min<std::size_t>(cells.size(), 10));
      const kw::render::RigImage sheet = kw::brannock::drawSheet(stage, cells, columns, 160);
      write(out, kw::render::encodePng(sheet.rgba.data(), sheet.width, sheet.height, true));
      return 0;
    }
    std::vector<kw::brannock::SheetCell> cells;
    for (const auto& entry : rules->personas()) {
      auto rows = personaRows(rules, entry.name);
      cells.insert(cells.end(), rows.begin(), rows.end());
    }
    const kw::render::RigImage sheet = kw::brannock::drawSheet(stage, cells, kColumns, 120);
    write(out, kw::render::encodePng(sheet.rgba.data(), sheet.width, sheet.height, true));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "petmotion-sheet: %s\n", e.what());
    return 1;
  }
  return 0;
}
