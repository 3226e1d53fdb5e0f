#include "services/NativeFailureCode.h"
#include "services/NativeObservability.h"
#include "support/text/Text.h"

#ifndef KW_CRASH_REPORT_DSN
#define KW_CRASH_REPORT_DSN ""
#endif

namespace kw {

namespace {

std::optional<std::string> bundleText(const JSONValue::Object& bundle, const char* key) {
  const auto found = bundle.find(key);
  if (found == bundle.end() || !found->second.isString()) return std::nullopt;
  return *found->second.string();
}

std::optional<std::string> manifestText(const JSONValue& build, const char* key) {
  const JSONValue* member = build.isObject() ? build.find(key) : nullptr;
  if (member == nullptr || !member->isString()) return std::nullopt;
  return *member->string();
}

std::optional<std::string> environmentValue(const std::map<std::string, std::string>& environment, const char* name) {
  const auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::string_view NativeObservability::builtInDSN() { return KW_CRASH_REPORT_DSN; }

NativeObservability::Configuration NativeObservability::configuration(
    const JSONValue::Object& bundle, const JSONValue& build, const std::map<std::string, std::string>& environment,
    bool debugBuild, const EditionLookup& editions, std::string_view builtInDSN) {
  const std::string distribution =
      bundleText(bundle, "KelwickDistribution").value_or(manifestText(build, "distribution").value_or("local"));
  // A word the registry does not list counts as self-hosted, which keeps
  // reporting off unless it is asked for.
  const auto facts = editions ? editions(distribution) : std::nullopt;
  const bool selfHosted = facts ? facts->selfHosted : true;

  const std::string version =
      bundleText(bundle, "CFBundleShortVersionString").value_or(manifestText(build, "version").value_or("0.0.0"));
  std::optional<std::string> commit;
  if (const auto sha = manifestText(build, "commitSha"); sha && !sha->empty()) {
    commit = std::string(text::prefixCharacters(*sha, 12));
  }
  const std::string channel =
      manifestText(build, "releaseChannel")
          .value_or(bundleText(bundle, "KelwickReleaseChannel").value_or(selfHosted ? "local" : "development"));

  Configuration configuration;
  configuration.dsn = environmentValue(environment, "KELWICK_CRASH_REPORT_DSN").value_or(std::string(builtInDSN));
  if (configuration.dsn.empty()) {
    configuration.enabled = false;
  } else {
    const auto forced = environmentValue(environment, "KELWICK_CRASH_REPORT_ENABLED");
    if (forced == "1") {
      configuration.enabled = true;
    } else if (forced == "0") {
      configuration.enabled = false;
    } else {
      configuration.enabled = !(selfHosted || debugBuild);
    }
  }
  configuration.release = "kelwick-macos@" + version + (commit ? "+" + *commit : "");
  configuration.environment =
      (channel == "production" || channel == "staging" || channel == "development") ? channel : "development";
  configuration.distribution = NativeFailureCode::sanitize(distribution);
  configuration.edition = selfHosted ? "self-hosted" : "official";
  return configuration;
}

void NativeObservability::start(const Configuration& configuration, bool sandboxed,
                                std::shared_ptr<CrashReporter> reporter, State& state) {
  if (!configuration.enabled || !reporter) return;
  CrashReporterOptions options;
  options.dsn = configuration.dsn;
  options.release = configuration.release;
  options.environment = configuration.environment;
  options.tags = {
      {"surface", "macos"}, {"distribution", configuration.distribution}, {"edition", configuration.edition}};
  options.sendDefaultPersonalData = false;
  options.tracesSampleRate = 0;
  options.appHangTracking = true;
  options.uncaughtExceptionReporting = !sandboxed;
  options.beforeSend = [](CrashEvent event) { return scrub(std::move(event)); };
  options.beforeBreadcrumb = [](CrashBreadcrumb breadcrumb) { return scrub(std::move(breadcrumb)); };
  reporter->start(std::move(options));
  state.enable(std::move(reporter));
}

}  // namespace kw
