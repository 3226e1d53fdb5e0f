#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "DirectorFixture.h"
#include "tests/character/director/testing/AllocationCounter.h"

namespace kw {

namespace {

constexpr double kStep = 1.0 / 60.0;

// What happens around the character in the 20 s stretch `phase` of a
// minute: the user types toward a work point, stops and idles, brings the
// pointer near and lets it be followed, dozes off, comes back after a long
// absence, or blocks the character; the hour moves through the day.
PetSurroundingsInput surroundingsAt(double t) {
  PetSurroundingsInput around;
  const int minute = static_cast<int>(t / 60);
  const double inPhase = std::fmod(t, 20.0);
  around.hour = (9 + minute * 2) % 24;
  around.face = {200 + 10.0 * (minute % 3), 200};
  switch (static_cast<int>(t / 20) % 5) {
    case 0:
      around.typing = true;
      around.workPoint = PetPoint{600, 400 + 20.0 * (minute % 4)};
      break;
    case 1:
      around.idleSeconds = 5 + inPhase;
      around.cursorNear = inPhase > 5;
      around.cursorInRange = inPhase > 3;
      around.followMouse = true;
      around.cursorPassedQuickly = inPhase < kStep;
      break;
    case 2:
      around.idleSeconds = 600 + inPhase;
      around.dozing = inPhase > 4;
      break;
    case 3:
      around.returnedAfterSeconds = inPhase < kStep ? std::optional<double>(1800) : std::nullopt;
      around.starEvent = inPhase >= 10 && inPhase < 10 + kStep;
      around.tapped = inPhase >= 12 && inPhase < 12 + kStep;
      break;
    default:
      around.typing = true;
      around.blocked = inPhase < 6;
      around.workPoint = PetPoint{300, 500};
      break;
  }
  return around;
}

// The user's hands and the voice at frame i: a tap burst, a double click
// and a headpat every minute, the character carried (and thrown, and put
// down) every two minutes, a live reply now and then, and a moment of
// thought.
PetInteractionInput inputAt(int i) {
  PetInteractionInput input;
  const int inMinute = i % 3600;
  input.tapped = inMinute == 600 || inMinute == 615 || inMinute == 630;
  input.doubleClicked = inMinute == 900;
  input.headpat = inMinute >= 1200 && inMinute < 1320;
  const int inTwo = i % 7200;
  if (inTwo >= 4000 && inTwo < 4300) {
    input.carry = PetInteractionCarry{true, inTwo < 4100 ? 900.0 : 120.0, std::nullopt};
    input.draggedFast = inTwo == 4050;
  }
  input.putDown = inTwo == 4300;
  if (inTwo >= 5000 && inTwo < 5300) input.speech = PetInteractionSpeech{true, inTwo < 5150 ? "playful" : "sulking", 0.4};
  input.thinking = inTwo >= 6000 && inTwo < 6200;
  if (inTwo >= 6500 && inTwo < 6600) input.coaxTurn = 0.5;
  return input;
}

PetSpeechRequest replyAt(double t, int k) {
  PetSpeechRequest request;
  request.text = k % 2 ? "Hmm... okay, that looks right. Nice work! Really?" : "Oh! Wow, you did it... I think.";
  request.startAt = t;
  request.envelope = std::vector<double>(240, 0.0);
  for (std::size_t i = 0; i < request.envelope->size(); ++i) {
    (*request.envelope)[i] = 0.2 + 0.3 * static_cast<double>(i % 13) / 13;
  }
  return request;
}

}  // namespace

// Ten minutes at 60 frames a second with touches, carrying, speech planned
// and live, a changing persona and mood, still and minimal stretches and
// surroundings that keep changing: no frame allocates, not even the first,
// whatever it starts (actions, gazes, reactions, body events). Commands
// between frames may.
TEST(PetIdleDirectorAllocation, NoFrameAllocatesInTenMinutes) {
  if (!kwtest::kCountsAllocations) GTEST_SKIP() << "the sanitizer's operator new counts nothing";
  auto director = directortest::director(directortest::shippedRules(), "native-idle", "boyish");
  const char* personas[] = {"cool-tsun", "amaenbo"};
  const char* moods[] = {"playful", "neutral", "sulking", "warm"};
  std::set<std::string> started;
  long allocatingFrames = 0;
  for (int i = 0; i < 60 * 600; ++i) {
    const double t = i * kStep;
    if (i % 5400 == 2700) director->planSpeech(replyAt(t, i / 5400));
    if (i % 9000 == 4500) director->setPersona(personas[(i / 9000) % 2], t);
    if (i % 8100 == 100) director->setMood(moods[(i / 8100) % 4], i % 16200 == 100 ? "strong" : "medium", true);
    if (i % 12000 == 11000) director->react("shake", t, 1);
    director->setStill(i % 18000 >= 17000 && i % 18000 < 17400);
    director->setMinimal(i % 21000 >= 20000 && i % 21000 < 20300);
    director->setWeatherScore(i % 2000 < 1000 ? std::optional<double>(0.6) : std::nullopt);
    director->setSurroundings(surroundingsAt(t));
    const PetInteractionInput input = inputAt(i);
    const long allocations = kwtest::allocationsDuring([&] { director->frame(t, kStep, input); });
    if (allocations != 0) {
      ++allocatingFrames;
      ADD_FAILURE() << allocations << " allocations in the frame at " << t;
      if (allocatingFrames > 20) break;
    }
    for (const auto& event : director->takeBodyEvents()) started.insert(event.event);
  }
  EXPECT_EQ(allocatingFrames, 0);
  // The run did start what it is meant to exercise.
  for (const char* event : {"pet.action", "pet.gaze", "pet.reaction", "pet.speech", "pet.transition", "pet.carry",
                            "pet.snapshot"}) {
    EXPECT_TRUE(started.count(event)) << event;
  }
}

}  // namespace kw
