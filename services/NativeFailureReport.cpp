#include "services/NativeFailureReport.h"

#include "services/NativeFailureCode.h"

namespace kw {

std::string NativeFailureReport::code(const std::exception_ptr& error) { return NativeFailureCode::of(error); }

void NativeFailureReport::record(std::string_view event, std::string_view code, std::string_view stage,
                                 std::string_view level, bool report, NativeObservability::State& state) {
  NativeObservability::logAndReport(state.sink(), level, event, code, stage, report, state);
}

void NativeFailureReport::record(std::string_view event, const std::exception_ptr& error, std::string_view stage,
                                 std::string_view level, bool report, NativeObservability::State& state) {
  record(event, NativeFailureCode::of(error), stage, level, report, state);
}

}  // namespace kw
