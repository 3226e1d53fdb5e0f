#pragma once

#include "backend/domainwire/NativeDomainWire.h"

// The character's inner life as the backend reports it (moods, needs, bond,
// weather) and the entries of the shared history. Each rule is built once,
// on first use, and shared; every object is closed.
namespace kw::NativeDomainWire {

const Rule& mood();       // the 20 mood names
const Rule& intensity();  // "soft" to "vivid"
const Rule& pressure();   // friction and presence levels
const Rule& needSource();
const Rule& needTarget();    // "discontent" or "loneliness"
const Rule& cause();         // the cause of a need component
const Rule& weatherCause();  // the cause of the weather's day, event step and impulses
const Rule& phase();         // the six phase words of a thread, compared exactly
const Rule& weather();
const Rule& state();          // the character's state, version 7
const Rule& distribution();   // moods with weight and probability
const Rule& values();         // the two need values
const Rule& characterView();  // the character answer
const Rule& history();        // one entry of the shared history

}  // namespace kw::NativeDomainWire
