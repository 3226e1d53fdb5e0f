#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/CrashReporter.h"
#include "services/NativeDailyReportCap.h"
#include "services/NativeReportLimiter.h"
#include "services/RuntimeLogSink.h"

namespace kw {

class NativeRuntimeLog;
class NativeUserDefaults;

// Crash and error reporting: whether it is on, what the reporter is told
// about the build, the reporting path with its per-run limit and daily cap,
// and the scrubbing of everything the reporter sends.
struct NativeObservability {
  // The process-wide reporting state. Tests make their own.
  class State {
   public:
    State(std::shared_ptr<NativeUserDefaults> defaults, NativeDailyReportCap::Calendar calendar,
          std::function<NativeDailyReportCap::Date()> now);

    void setSink(RuntimeLogSink sink);
    RuntimeLogSink sink();
    bool enabled();
    // Turns reporting on for the rest of the run, sending to `reporter`.
    void enable(std::shared_ptr<CrashReporter> reporter);

    void report(std::string_view event, std::string_view code, std::string_view stage, std::string_view level);

   private:
    // The limiter and the cap are made once and guard themselves.
    NativeReportLimiter limiter_;
    NativeDailyReportCap daily_;
    std::mutex lock_;  // guards the three below
    bool enabled_ = false;
    RuntimeLogSink sink_;
    std::shared_ptr<CrashReporter> reporter_;
  };

  // Made on first use with the standard user defaults, the user's calendar
  // and the system's wall clock.
  static State& state();

  // Logs one failure line (code and stage checked) to `log` and, when
  // `report` is set, takes the reporting path: the one road every failure
  // entry point goes through.
  static void logAndReport(const RuntimeLogSink& log, std::string_view level, std::string_view event,
                           std::string_view code, std::string_view stage, bool report, State& state);
  // Logs the failure to `log` and always takes the reporting path.
  static void failure(const RuntimeLogSink& log, std::string_view level, std::string_view event,
                      const std::exception_ptr& error, std::string_view stage,
                      State& state = NativeObservability::state());
  static void failure(const NativeRuntimeLog& log, std::string_view level, std::string_view event,
                      const std::exception_ptr& error, std::string_view stage);
  // The sink that writes to a runtime log; the store installs its log with
  // `state().setSink(sinkFor(log))`.
  static RuntimeLogSink sinkFor(std::shared_ptr<const NativeRuntimeLog> log);
  // Sends one report when reporting is on and both limits admit it.
  static void report(std::string_view event, std::string_view code, std::string_view stage, std::string_view level);
  // True when the cap admits; logs the first refusal of the day to `sink`.
  static bool admitDaily(NativeDailyReportCap& daily, const RuntimeLogSink& sink);

  // A code or stage as it may be logged and sent: "unknown:text" for a code
  // and "unknown" for a stage that is not 1 to 120 of [A-Za-z0-9_.:-].
  static std::string checkedCode(std::string_view code);
  static std::string checkedStage(std::string_view stage);

  // --- Configuration of the reporter ---

  struct Configuration {
    bool enabled = false;
    std::string dsn;
    std::string release;
    std::string environment;
    std::string distribution;
    std::string edition;
    friend bool operator==(const Configuration&, const Configuration&) = default;
  };

  // What the edition registry says about one distribution word; none for a
  // word it does not list.
  struct EditionFacts {
    bool selfHosted = false;
    bool sandboxed = false;
  };
  using EditionLookup = std::function<std::optional<EditionFacts>(std::string_view distribution)>;
  // The desktop rows of the embedded edition registry.
  static EditionLookup registryEditions();

  // Never fails: every missing input has its fallback. `bundle` is the
  // information dictionary, `build` the build manifest (null when none).
  static Configuration configuration(const JSONValue::Object& bundle, const JSONValue& build,
                                     const std::map<std::string, std::string>& environment, bool debugBuild,
                                     const EditionLookup& editions, std::string_view builtInDSN);
  // The reporting address compiled into this build (a build setting; empty
  // when the build has none, which leaves reporting off).
  static std::string_view builtInDSN();

  // Starts `reporter` with an enabled configuration and turns reporting on.
  // `sandboxed` is the running build's edition row's flag.
  static void start(const Configuration& configuration, bool sandboxed, std::shared_ptr<CrashReporter> reporter,
                    State& state = NativeObservability::state());

  // --- Scrubbing ---

  // A link loses its query and fragment; other text is kept.
  static std::string scrubURL(std::string_view text);
  // Home folder names replaced: "/Users/<redacted>", "/home/<redacted>",
  // and "/root" as "/<redacted>".
  static std::string scrubHomePaths(std::string_view text);
  static CrashBreadcrumb scrub(CrashBreadcrumb breadcrumb);
  static CrashEvent scrub(CrashEvent event);
};

}  // namespace kw
