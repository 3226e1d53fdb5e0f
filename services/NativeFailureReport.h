#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "services/NativeObservability.h"

namespace kw {

// The entry points through which every subsystem records a failure: one line
// in the runtime log installed as the reporting state's sink and, when asked,
// the reporting path.
struct NativeFailureReport {
  static std::string code(const std::exception_ptr& error);

  static void record(std::string_view event, std::string_view code, std::string_view stage, std::string_view level,
                     bool report, NativeObservability::State& state = NativeObservability::state());
  static void record(std::string_view event, const std::exception_ptr& error, std::string_view stage,
                     std::string_view level, bool report,
                     NativeObservability::State& state = NativeObservability::state());
};

}  // namespace kw
