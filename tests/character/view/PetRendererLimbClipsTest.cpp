// The body's own motion through the limb clips: ordinary idle moves the
// limbs, the carried legs swing, dozing slumps and waking lets go, and a
// return after an absence is greeted with a wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "character/behaviour/PetLimbActions.h"
#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

constexpr double kStep = 1.0 / 30;

// The limb frame the view sent in the bridge calls of its last frame: the
// clip's name with its channels by name, and the body parameters it added.
struct LimbFrame {
  std::string name;
  std::map<std::string, double> channels;
  std::map<std::string, double> post;
};

LimbFrame lastLimbFrame(const ViewFixture& f) {
  LimbFrame frame;
  for (const RigCall& call : f.rig.calls) {
    if (call.name == "setLimbMeshFrame") {
      frame = LimbFrame{call.id, {}, {}};
      if (call.id.empty()) continue;
      // The view sends a pose's channels sorted by name; the pose's clip
      // gives those names.
      const PetLimbActions limbs(*f.limbs);
      std::optional<PetLimbPose> pose =
          call.id == "drag" ? limbs.rules().drag.pose(std::map<std::string, double>{}) : limbs.evaluate(call.id, 0);
      EXPECT_TRUE(pose) << call.id;
      if (!pose) continue;
      EXPECT_EQ(pose->channels.size(), call.values.size()) << call.id;
      auto value = call.values.begin();
      for (const auto& [name, ignored] : pose->channels) {
        if (value == call.values.end()) break;
        frame.channels[name] = *value++;
      }
    } else if (call.name == "addLimbPostParameter") {
      frame.post[call.id] = call.values.at(0);
    }
  }
  return frame;
}

LimbFrame nextLimbFrame(ViewFixture& f, PetRenderer& view) {
  f.rig.calls.clear();
  f.frame(view, kStep);
  return lastLimbFrame(f);
}

bool moves(const LimbFrame& frame) {
  return std::any_of(frame.channels.begin(), frame.channels.end(), [](const auto& entry) {
    return entry.first != "sx" && entry.first != "sy" && std::abs(entry.second) > 0.5;
  });
}

TEST(PetRendererLimbClips, OrdinaryIdleMovesTheLimbsOfEveryPersona) {
  for (const char* persona : {"cool-tsun", "boyish", "amaenbo"}) {
    SCOPED_TRACE(persona);
    ViewFixture f;
    auto view = f.make();
    view->setRelationshipStyle(persona);
    std::set<std::string> clips;
    double movingSeconds = 0;
    double firstMove = -1;
    for (double t = 0; t < 120; t += kStep) {
      const LimbFrame frame = nextLimbFrame(f, *view);
      if (!moves(frame)) continue;
      clips.insert(frame.name);
      movingSeconds += kStep;
      if (firstMove < 0) firstMove = t;
    }
    EXPECT_GE(firstMove, 0) << "the limbs never moved";
    EXPECT_LT(firstMove, 30) << "the body stood still through the first half minute";
    EXPECT_GT(movingSeconds, 12) << "the body moved for only a moment in two minutes";
    EXPECT_GE(clips.size(), 2u) << "one pose over and over";
    EXPECT_EQ(clips.count("drag"), 0u);
    EXPECT_EQ(clips.count(std::string(PetLimbActions::dozeClip)), 0u);
  }
}

TEST(PetRendererLimbClips, PersonasShowTheirOwnPoses) {
  // The persona's take of an action replaces the shared one: cool-tsun
  // crosses her arms where amaenbo folds her hands and boyish puts his on
  // his hips; a persona without a take of its own plays the shared one.
  // Boyish's takes of his everyday actions are held long enough to be seen
  // at a glance, not a twitch of a toe under a second.
  const struct {
    const char* persona;
    const char* action;
    const char* clip;
    double shownSeconds;  // at least this long with a limb well off its rest
  } cases[] = {
      {"cool-tsun", "proudChin", "proudChin.cool-tsun", 2},
      {"amaenbo", "tilt", "tilt.amaenbo", 2},
      {"cool-tsun", "tilt", "tilt", 0},
      {"amaenbo", "shrug", "shrug", 0},
      {"boyish", "nod", "nod.boyish", 0.7},
      {"boyish", "bounce", "bounce.boyish", 1.2},
      {"boyish", "hum", "hum.boyish", 2},
      {"boyish", "shrug", "shrug.boyish", 2},
      {"boyish", "sigh", "sigh.boyish", 2},
      {"boyish", "glance", "glance.boyish", 1.5},
      {"boyish", "lookAround", "lookAround.boyish", 2},
      {"boyish", "tilt", "tilt.boyish", 2},
      {"boyish", "headShake", "headShake.boyish", 1.2},
  };
  const auto shown = [](const LimbFrame& frame) {
    return std::any_of(frame.channels.begin(), frame.channels.end(), [](const auto& entry) {
      return entry.first != "sx" && entry.first != "sy" && entry.first != "selected" && std::abs(entry.second) >= 5;
    });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.persona) + " " + c.action);
    ViewFixture f;
    auto view = f.make();
    view->setRelationshipStyle(c.persona);
    PetRendererProbe probe(*view);
    for (int i = 0; i < 30 * 3; ++i) f.frame(*view, kStep);
    probe.director()->react(c.action, probe.idleTime(), 1);
    LimbFrame frame;
    for (int i = 0; i < 15 && frame.name != c.clip; ++i) frame = nextLimbFrame(f, *view);
    EXPECT_EQ(frame.name, c.clip);
    double shownSeconds = 0;
    for (int i = 0; i < 30 * 10 && frame.name == c.clip; ++i) {
      if (shown(frame)) shownSeconds += kStep;
      frame = nextLimbFrame(f, *view);
    }
    EXPECT_GE(shownSeconds, c.shownSeconds);
  }
}

TEST(PetRendererLimbClips, CarriedLegsDangleAndSwingApart) {
  ViewFixture f;
  auto view = f.make();
  f.frame(*view, kStep);
  view->setDragging(true);
  // Held still in the air: no drag velocity to swing the legs, only their
  // own dangling.
  double lowL = 0, highL = 0, lowR = 0, highR = 0;
  bool opposite = false;
  for (double t = 0; t < 4; t += kStep) {
    const LimbFrame frame = nextLimbFrame(f, *view);
    if (t < 1 || frame.name != "drag") continue;
    const double l = frame.channels.at("legSwingL");
    const double r = frame.channels.at("legSwingR");
    lowL = std::min(lowL, l);
    highL = std::max(highL, l);
    lowR = std::min(lowR, r);
    highR = std::max(highR, r);
    if (std::abs(l) > 1 && std::abs(r) > 1 && (l > 0) != (r > 0)) opposite = true;
  }
  EXPECT_GT(highL - lowL, 6) << "degrees of swing of the left leg";
  EXPECT_GT(highR - lowR, 4) << "degrees of swing of the right leg";
  EXPECT_TRUE(opposite) << "the legs swing together like one stiff piece";
}

TEST(PetRendererLimbClips, DozingSlumpsAndWakingLetsGoAtOnce) {
  ViewFixture f;
  auto view = f.make();
  for (int i = 0; i < 30; ++i) f.frame(*view, kStep);
  view->setUserAway(true);
  LimbFrame frame;
  for (int i = 0; i < 30 * 5; ++i) frame = nextLimbFrame(f, *view);
  EXPECT_EQ(frame.name, PetLimbActions::dozeClip);
  EXPECT_GT(frame.channels.at("drop"), 3) << "the body sinks";
  EXPECT_GT(frame.post.at("ParamBodyAngleY"), 2) << "and bends forward";
  // Still slumped minutes later.
  for (int i = 0; i < 30 * 180; ++i) f.frame(*view, kStep);
  EXPECT_EQ(nextLimbFrame(f, *view).name, PetLimbActions::dozeClip);

  view->setUserAway(false);
  frame = nextLimbFrame(f, *view);
  EXPECT_NE(frame.name, PetLimbActions::dozeClip);
  EXPECT_EQ(frame.post.count("ParamBodyAngleY"), 0u) << "nothing of the slump is left on the body";
}

TEST(PetRendererLimbClips, AReturnAfterAnAbsenceIsGreetedWithAWave) {
  ViewFixture f;
  auto view = f.make();
  for (int i = 0; i < 30 * 3; ++i) f.frame(*view, kStep);
  view->setUserAway(true);
  for (int i = 0; i < 30 * 10; ++i) f.frame(*view, kStep);
  NativePetExpressionInput back;
  back.returnedAfterSeconds = 1200;
  view->receiveExpression(back);
  view->setUserAway(false);
  bool waved = false;
  double raised = 0;
  for (int i = 0; i < 30 * 2; ++i) {
    const LimbFrame frame = nextLimbFrame(f, *view);
    if (frame.name != "wave") continue;
    waved = true;
    raised = std::min(raised, frame.channels.at("shoulderR"));
  }
  EXPECT_TRUE(waved);
  EXPECT_LT(raised, -45) << "degrees: the arm goes up";
}

TEST(PetRendererLimbClips, NoClipPlaysWithMotionOff) {
  ViewFixture f;
  auto view = f.make();
  view->setMotionEnabled(false);
  for (double t = 0; t < 60; t += kStep) {
    const LimbFrame frame = nextLimbFrame(f, *view);
    ASSERT_EQ(frame.name, "") << "at " << t;
  }
  view->setUserAway(true);
  EXPECT_EQ(nextLimbFrame(f, *view).name, "");
}

}  // namespace
}  // namespace kw::viewtest
