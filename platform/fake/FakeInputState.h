#pragma once

#include <atomic>

#include "platform/InputState.h"

namespace kw::platform {

// Answers with the uptimes the test sets.
class FakeInputState final : public InputState {
 public:
  std::atomic<double> keyDown{0};
  std::atomic<double> input{0};

  double lastKeyDownUptime() const override { return keyDown; }
  double lastInputUptime() const override { return input; }
};

}  // namespace kw::platform
