#include "character/render/RigFramework.h"

#include <string>

#include "character/render/RigLog.h"
#include "character/rig/ModelCore.h"

namespace kw::render {

namespace {

RigFrameworkState state;

void coreMessage(const char* message) { rigLog(std::string("[Rig] [E] ") + message); }

}  // namespace

RigFrameworkState rigFrameworkState() { return state; }

void rigFrameworkAcquire() {
  if (state.instances++ == 0) {
    kwmSetLogFunction(&coreMessage);
    ++state.starts;
  }
}

void rigFrameworkRelease() {
  if (state.instances > 0 && --state.instances == 0) kwmSetLogFunction(nullptr);
}

}  // namespace kw::render
