#pragma once

#include <string_view>

#include "platform/Lifecycle.h"

namespace kw::platform {

// Reports what the test sends, on the test's thread.
class FakeLifecycle final : public Lifecycle {
 public:
  void start(Observer observer) override { observer_ = std::move(observer); }
  void stop() override {
    observer_ = nullptr;
    stopped = true;
  }
  void send(std::string_view event) {
    if (observer_) observer_(event);
  }
  bool stopped = false;

 private:
  Observer observer_;
};

}  // namespace kw::platform
