#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "DirectorFixture.h"

// Counts the heap allocations of this thread while `counting` is set, so that
// a test can show that a director frame allocates nothing. This file is its
// own test program: the replaced operator new applies to all of it. The
// address sanitizer brings its own operator new, so a sanitizer build counts
// nothing and skips the test.
namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCountsAllocations = false;
#else
constexpr bool kCountsAllocations = true;

// The replacements pair malloc with free on purpose; the compiler cannot see
// that every delete here frees memory from the replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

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
  if (!kCountsAllocations) GTEST_SKIP() << "the sanitizer's operator new counts nothing";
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
      allocations = 0;
      counting = true;
      director->frame(t, dt, input);
      counting = false;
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
