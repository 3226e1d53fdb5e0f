#pragma once

#include <cstdint>

// The rig framework runs while at least one bridge handle lives: the first
// handle starts it (routing the model core's messages to the rig log at
// the error level) and the last one shuts it down.
namespace kw::render {

struct RigFrameworkState {
  std::int32_t instances = 0;
  std::int32_t starts = 0;  // how often it was started since the process began
};

RigFrameworkState rigFrameworkState();
void rigFrameworkAcquire();
void rigFrameworkRelease();

}  // namespace kw::render
