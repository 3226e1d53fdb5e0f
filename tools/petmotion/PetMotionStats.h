#pragma once

#include <map>
#include <string>
#include <vector>

#include "character/behaviour/PetBodyRules.h"
#include "tools/petmotion/PetMotionTimeline.h"

namespace kw {

// Figures that tell how a run of the director feels, for tuning the body
// rules by numbers as well as by eye: whether the lips flap at their cap,
// how often speech nods, which reactions a persona plays as its own, what
// repeated taps escalate to, how the body sways while dozing, where the
// eyes go while the user types, whether an absent user is greeted, how many
// places the gaze visits, the largest jump of the head between frames, how
// much the whole body moves, how regular the breath is, how often the
// character greets, and how wide the mouth opens in speech.
struct PetMotionStats {
  std::string persona;

  // Mouth while a reply's audio plays.
  int openFrames = 0;
  int nearCapFrames = 0;  // at or above the mood's mouth cap less `petMotionNearCap`

  // Beats on speech (nods and tilts), counted per reply.
  int nods = 0;
  int tilts = 0;
  double audioSeconds = 0;
  double minBeatSpacing = 0;   // 0 with fewer than two beats in every reply
  double meanBeatSpacing = 0;  // 0 likewise

  struct Reaction {
    std::string name;
    double t = 0;
    bool fellBack = false;  // played another persona's curve
  };
  std::vector<Reaction> reactions;
  std::vector<std::string> reactionsWithoutCurve;  // reactions of the rules with no curve of this persona

  // Taps that follow each other within the rules' tap window, and what the
  // character answered to them, in order.
  struct TapBurst {
    double from = 0;
    double to = 0;
    int taps = 0;
    std::vector<std::string> responses;  // action names; a reaction as "reaction:" and its name
    // For each tap, how far the head has moved from where it was at the
    // first tap, at most, before the next tap (or `petMotionTapSettle` after
    // the last): a repeated curve that builds on itself escalates here even
    // when the names repeat.
    std::vector<double> headSwing;  // degrees, the largest of the three head angles
  };
  std::vector<TapBurst> tapBursts;

  // Body lean while the user is away or the character dozes.
  double dozeSeconds = 0;
  double dozeLeanAmplitude = 0;   // half the range, degrees
  double dozeLeanPeriod = 0;      // seconds of the strongest repetition; 0 when it never repeats
  double dozeLeanRegularity = 0;  // how alike one period is to the next: 1 is a metronome

  double typingSeconds = 0;
  double typingOnWork = 0;  // share of those seconds with the gaze on the work point

  std::vector<double> awayGreetings;  // for each greeting while the user is away: seconds away

  std::map<std::string, double> gazeSeconds;  // by gaze target
  double gazeLeftSeconds = 0;                 // looking at a fixed target left or right of the user
  double gazeRightSeconds = 0;

  // Largest change of a head angle from one frame to the next, leaving out
  // frames where a touch cuts the running gestures off.
  double headStep = 0;
  double headStepAt = 0;
  std::string headStepChannel;

  // The frame rate the director asks for: the share of seconds above the
  // rules' rest rate, split into those with the user doing something
  // (touching, carrying, speaking) and the rest, and how often it changes.
  // At rest the character costs what its frame rate costs.
  double seconds = 0;
  double fastSeconds = 0;
  double fastIdleSeconds = 0;  // outside the spans of touches, carrying and speech
  double idleSeconds = 0;      // likewise, all of them
  int rateChanges = 0;

  // Whole-body motion: how far the body angles travel (degrees per minute,
  // all three added), and how many limb clips start per minute (body events
  // "pet.limb…", or actions that the limb document names).
  double bodyTravelPerMinute = 0;
  double limbActionsPerMinute = 0;

  // Breaths in the mood the run starts with: each one's length, from one
  // rise of the breath through its middle to the next.
  int breaths = 0;
  double breathPeriodMean = 0;
  double breathPeriodSD = 0;

  // Greeting brow flashes, all of them, per five minutes of the run.
  int greetings = 0;
  double greetingsPerFiveMinutes = 0;

  // How the mouth moves while a reply's audio plays: its mean and largest
  // opening over the frames it is open.
  double mouthMean = 0;
  double mouthPeak = 0;
};

// The names of the limb document's clips, for counting limb actions; empty
// when the document is not at hand.
struct PetMotionLimbNames {
  std::vector<std::string> names;
};

// How long after the last tap of a run its head swing is still measured.
inline constexpr double petMotionTapSettle = 0.9;

// How long after a touch, a carry or a reply the user still counts as
// doing something, for the frame rate figures: the reactions play on.
inline constexpr double petMotionUserSettle = 3.0;

// How close to its cap the mouth must open to count as at the cap.
inline constexpr double petMotionNearCap = 0.05;

PetMotionStats petMotionStats(const PetBodyRules& rules, const PetMotionTimeline& timeline,
                              const std::vector<PetMotionFrame>& frames, const PetMotionLimbNames& limbs = {});
// A few lines per persona, for reading.
std::string petMotionStatsText(const PetMotionStats& stats);

}  // namespace kw
