#include <gtest/gtest.h>

#include "DirectorFixture.h"
#include "tests/character/director/testing/AllocationCounter.h"

namespace kw {

namespace {

struct Scenario {
  const char* name;
  // Sets up the frame at time t: the surroundings, the input and commands.
  void (*prepare)(PetIdleDirector& director, double t, PetInteractionInput& input);
};

void typing(PetIdleDirector& director, double, PetInteractionInput&) {
  PetSurroundingsInput around;
  around.typing = true;
  around.idleSeconds = 2;
  around.hour = 15;
  around.face = {200, 200};
  around.workPoint = PetPoint{600, 400};
  director.setSurroundings(around);
}

void speaking(PetIdleDirector& director, double t, PetInteractionInput&) {
  if (t != 0) return;
  PetSpeechRequest request;
  request.text = "Hmm... okay, that looks right. Nice work!";
  request.envelope = std::vector<double>(600, 0.0);
  for (std::size_t i = 0; i < request.envelope->size(); ++i) (*request.envelope)[i] = 0.2 + 0.3 * double(i % 13) / 13;
  director.planSpeech(request);
}

void carried(PetIdleDirector&, double, PetInteractionInput& input) {
  input.carry = PetInteractionCarry{true, 120, std::nullopt};
}

void changingPersona(PetIdleDirector& director, double t, PetInteractionInput&) {
  if (t >= 0.5 && director.persona() != "boyish") director.setPersona("boyish", t);
}

}  // namespace

// A frame in which nothing starts (no action, gaze, reaction or any other
// body event) allocates nothing, whether the user types, the character
// speaks a planned reply, is carried or blends into another persona;
// frames that start something may.
TEST(PetIdleDirectorAllocation, QuietFramesAllocateNothing) {
  if (!kwtest::kCountsAllocations) GTEST_SKIP() << "the sanitizer's operator new counts nothing";
  for (const Scenario& scenario : {Scenario{"typing", typing}, Scenario{"speaking", speaking},
                                   Scenario{"carried", carried}, Scenario{"changing persona", changingPersona}}) {
    SCOPED_TRACE(scenario.name);
    auto director = directortest::director();
    const double dt = 1.0 / 60.0;
    int quiet = 0;
    int frames = 0;
    for (int i = 0; i < 60 * 20; ++i) {
      const double t = i * dt;
      PetInteractionInput input;
      scenario.prepare(*director, t, input);
      director->takeBodyEvents();
      const long allocations = kwtest::allocationsDuring([&] { director->frame(t, dt, input); });
      // The first second fills the storage that frames reuse.
      if (t < 1) continue;
      ++frames;
      if (!director->bodyEvents().empty()) continue;
      ++quiet;
      EXPECT_EQ(allocations, 0) << "frame at " << t;
    }
    EXPECT_GT(quiet, frames * 3 / 4) << "most frames start nothing";
  }
}

}  // namespace kw
