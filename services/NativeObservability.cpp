#include "services/NativeObservability.h"

#include "services/NativeFailureCode.h"
#include "services/NativeUserDefaults.h"

namespace kw {

NativeObservability::State::State(std::shared_ptr<NativeUserDefaults> defaults, NativeDailyReportCap::Calendar calendar,
                                  std::function<NativeDailyReportCap::Date()> now)
    : limiter_(3), daily_(10, std::move(defaults), std::move(calendar), std::move(now)) {}

void NativeObservability::State::setSink(RuntimeLogSink sink) {
  std::lock_guard<std::mutex> guard(lock_);
  sink_ = std::move(sink);
}

RuntimeLogSink NativeObservability::State::sink() {
  std::lock_guard<std::mutex> guard(lock_);
  return sink_;
}

bool NativeObservability::State::enabled() {
  std::lock_guard<std::mutex> guard(lock_);
  return enabled_;
}

void NativeObservability::State::enable(std::shared_ptr<CrashReporter> reporter) {
  std::lock_guard<std::mutex> guard(lock_);
  reporter_ = std::move(reporter);
  enabled_ = reporter_ != nullptr;
}

void NativeObservability::State::report(std::string_view event, std::string_view code, std::string_view stage,
                                        std::string_view level) {
  bool enabled;
  RuntimeLogSink sink;
  std::shared_ptr<CrashReporter> reporter;
  {
    // Copy and let go: the sink and the reporter are called without this
    // lock.
    std::lock_guard<std::mutex> guard(lock_);
    enabled = enabled_;
    sink = sink_;
    reporter = reporter_;
  }
  if (!enabled || !reporter) return;
  if (!limiter_.admit(event, code)) return;
  if (!admitDaily(daily_, sink)) return;
  const std::string eventName(event);
  const std::string codeText(code);
  reporter->captureMessage(eventName + ":" + codeText, level == "warn" ? "warning" : "error",
                           {{"stage", std::string(stage)}, {"code", codeText}}, {"macos", eventName, codeText});
}

NativeObservability::State& NativeObservability::state() {
  // Never destroyed: reports may come from threads still running at exit.
  static State* shared = new State(NativeUserDefaults::standard(), NativeDailyReportCap::currentCalendar(),
                                   [] { return std::chrono::system_clock::now(); });
  return *shared;
}

std::string NativeObservability::checkedCode(std::string_view code) {
  return NativeFailureCode::isReportField(code) ? std::string(code) : "unknown:text";
}

std::string NativeObservability::checkedStage(std::string_view stage) {
  return NativeFailureCode::isReportField(stage) ? std::string(stage) : "unknown";
}

void NativeObservability::logAndReport(const RuntimeLogSink& log, std::string_view level, std::string_view event,
                                       std::string_view code, std::string_view stage, bool report, State& state) {
  const std::string checkedCodeText = checkedCode(code);
  const std::string checkedStageText = checkedStage(stage);
  if (log) log(level, event, {{"code", checkedCodeText}, {"stage", checkedStageText}});
  if (report) state.report(event, checkedCodeText, checkedStageText, level);
}

void NativeObservability::failure(const RuntimeLogSink& log, std::string_view level, std::string_view event,
                                  const std::exception_ptr& error, std::string_view stage, State& state) {
  logAndReport(log, level, event, NativeFailureCode::of(error), stage, true, state);
}

void NativeObservability::report(std::string_view event, std::string_view code, std::string_view stage,
                                 std::string_view level) {
  state().report(event, code, stage, level);
}

bool NativeObservability::admitDaily(NativeDailyReportCap& daily, const RuntimeLogSink& sink) {
  const auto decision = daily.admit();
  if (decision.allowed) return true;
  if (decision.logNow && sink) sink("info", "crash_report.daily_cap_reached", {{"count", JSONValue(daily.limit())}});
  return false;
}

}  // namespace kw
