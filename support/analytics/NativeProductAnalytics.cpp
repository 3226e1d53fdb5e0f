#include "support/analytics/NativeProductAnalytics.h"

#include <sys/utsname.h>
#include <unicode/calendar.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/analytics/AnalyticsSchemas.h"
#include "support/async/Async.h"
#include "support/base/CaughtError.h"
#include "support/base/Digest.h"
#include "support/base/UUID.h"
#include "support/documents/ClientData.h"
#include "support/http/HttpError.h"
#include "support/http/HttpSession.h"
#include "support/http/HttpURL.h"
#include "support/json/JSON.h"
#include "support/log/UTCTimestamp.h"
#include "support/preferences/NativeClientPreferences.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"

extern char** environ;

#ifndef KW_ANALYTICS_TOKEN
#define KW_ANALYTICS_TOKEN ""
#endif
#ifndef KW_ANALYTICS_HOST
#define KW_ANALYTICS_HOST ""
#endif
#ifndef KW_ANALYTICS_SALT
#define KW_ANALYTICS_SALT ""
#endif
#ifndef KW_PACKAGED
#define KW_PACKAGED 0
#endif

namespace kw {

namespace {

using std::chrono::seconds;

constexpr std::size_t kBatchSize = 20;

std::optional<std::string> lookup(const std::map<std::string, std::string>& environment, const std::string& name) {
  auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool usableVersion(const std::string& version) {
  static const text::Regex pattern("\\A[0-9]+(?:\\.[0-9]+){0,3}(?:-[a-z0-9.]+)?\\z");
  return text::characterCount(version) <= 120 && pattern.find(std::string_view(version));
}

// The batch address: the base with "batch/" appended, when the base is an
// https URL with a host and no credentials.
std::optional<std::string> batchEndpoint(const std::string& base) {
  std::optional<URLComponents> parts = splitURL(base);
  if (!parts || parts->scheme != "https" || base.rfind("https:", 0) != 0) return std::nullopt;
  if (parts->host.empty() || parts->user || parts->password) return std::nullopt;
  return appendingPathComponent(base, "batch/");
}

// The architecture in the vocabulary the analytics service groups by.
std::string architecture() {
#if defined(__x86_64__)
  return "x64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "ia32";
#elif defined(__arm__)
  return "arm";
#else
  utsname name{};
  return ::uname(&name) == 0 ? std::string(name.machine) : std::string("unknown");
#endif
}

std::string appLanguage(const std::string& language) {
  if (language == "zh-CN" || language == "zh-cn") return "zh-cn";
  if (language == "ja-JP" || language == "ja") return "ja";
  return "en";
}

// ISO 8601 in UTC without fractional seconds.
std::string timestamp(Clock::WallTime time) {
  return formatUTCDateTime(std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count());
}

struct CalendarDay {
  std::string key;  // era-year-month-day
  int hour = 0;
};

// The day of `time` in the user's calendar and time zone.
CalendarDay calendarDay(Clock::WallTime time) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  CalendarDay day;
  if (U_FAILURE(status) || !calendar) return day;
  calendar->setTime(
      static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count()),
      status);
  auto field = [&](UCalendarDateFields which) {
    UErrorCode fieldStatus = U_ZERO_ERROR;
    int value = calendar->get(which, fieldStatus);
    return U_SUCCESS(fieldStatus) ? value : 0;
  };
  day.key = std::to_string(field(UCAL_ERA)) + "-" + std::to_string(field(UCAL_YEAR)) + "-" +
            std::to_string(field(UCAL_MONTH) + 1) + "-" + std::to_string(field(UCAL_DATE));
  day.hour = field(UCAL_HOUR_OF_DAY);
  return day;
}

Task<void> send(std::shared_ptr<NativeProductAnalytics> self, NativeProductAnalytics::Transport transport,
                HttpRequest request, std::function<void(std::exception_ptr)> settle) {
  std::exception_ptr failure;
  try {
    auto sending = transport(std::move(request));
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  settle(failure);
}

Task<void> tick(std::weak_ptr<NativeProductAnalytics> weak) {
  for (;;) {
    co_await sleep(seconds(30));
    auto self = weak.lock();
    if (!self) co_return;
    self->dailyActive();
    self->flush();
  }
}

}  // namespace

std::shared_ptr<NativeProductAnalytics> NativeProductAnalytics::make(Executor& main, Inputs inputs) {
  return std::shared_ptr<NativeProductAnalytics>(new NativeProductAnalytics(main, std::move(inputs)));
}

NativeProductAnalytics::NativeProductAnalytics(Executor& main, Inputs inputs)
    : main_(main), inputs_(std::move(inputs)) {
  sessionID_ = makeUUID();
  preferences_ = inputs_.directory / "preferences.json";

  JSONValue::Object stored = NativeClientPreferences::analyticsFields(preferences_);
  auto install = stored.find(settingsKey::analyticsInstallId);
  if (install != stored.end() && install->second.string() && isUUIDText(*install->second.string())) {
    installID_ = upper(*install->second.string());
    firstRun_ = false;
  } else {
    installID_ = makeUUID();
    firstRun_ = true;
  }
  auto day = stored.find(settingsKey::analyticsLastActiveDay);
  if (day != stored.end() && day->second.string()) lastDay_ = *day->second.string();

  distribution_ = std::string(jsonName(
      ClientData::distribution().capabilities(ClientPlatform::macos, inputs_.distribution).analyticsDistribution));
  version_ = usableVersion(inputs_.version) ? inputs_.version : "0.0.0";
  release_ = inputs_.release && inputs_.packaged;
  token_ = lookup(inputs_.environment, "PET_BRANNOCK_POSTHOG_TOKEN").value_or(KW_ANALYTICS_TOKEN);
  endpoint_ = batchEndpoint(lookup(inputs_.environment, "PET_BRANNOCK_POSTHOG_HOST").value_or(KW_ANALYTICS_HOST));
  const bool injected = static_cast<bool>(inputs_.transport);
  if (!injected) inputs_.transport = [](HttpRequest request) { return post(std::move(request)); };
  enabled_ = isEnabled(inputs_.environment, inputs_.release, inputs_.packaged, inputs_.testing, injected);

  if (!NativeClientPreferences::saveAnalyticsFields({{settingsKey::analyticsInstallId, JSONValue(installID_)}},
                                                    preferences_)) {
    logFailure("preferences_unwritable");
  }
}

NativeProductAnalytics::~NativeProductAnalytics() {
  if (timer_) timer_->cancel();
}

Clock::WallTime NativeProductAnalytics::now() const {
  return inputs_.clock ? inputs_.clock() : main_.clock().wallNow();
}

double NativeProductAnalytics::uptime() const {
  return inputs_.uptime ? inputs_.uptime() : main_.clock().uptimeSeconds();
}

void NativeProductAnalytics::logFailure(const std::string& code) const {
  if (inputs_.logFailure) inputs_.logFailure(code);
}

void NativeProductAnalytics::start(std::string_view launchSource) {
  if (startedAt_) return;
  startedAt_ = uptime();
  capture("app_started",
          {{"first_run", JSONValue(firstRun_)}, {"launch_source", JSONValue(std::string(launchSource))}});
  dailyActive();
  if (enabled_) timer_ = spawn(main_, tick(weak_from_this()));
}

void NativeProductAnalytics::dailyActive() {
  if (!enabled_ || ended_) return;
  const Clock::WallTime time = now();
  CalendarDay day = calendarDay(time);
  if (lastDay_ == day.key) return;
  lastDay_ = day.key;
  if (!NativeClientPreferences::saveAnalyticsFields({{settingsKey::analyticsLastActiveDay, JSONValue(day.key)}},
                                                    preferences_)) {
    logFailure("preferences_unwritable");
  }
  capture("app_daily_active", {{"local_hour", JSONValue(day.hour)}});
}

void NativeProductAnalytics::capture(std::string_view event, JSONValue::Object properties) {
  if (!enabled_ || ended_) return;
  if (!analytics::matchesSchema(event, properties)) return;

  const Context current = context ? context() : Context{};
  const std::string mode = text::isOneOf(current.mode, {"official", "self_hosted"}) ? current.mode : "none";
  JSONValue::Object common{{"telemetry_schema_version", JSONValue(2)},
                           {"app_version", JSONValue(version_)},
                           {"platform", JSONValue("linux")},
                           {"arch", JSONValue(architecture())},
                           {"runtime_surface", JSONValue("linux_native")},
                           {"distribution", JSONValue(distribution_)},
                           {"app_language", JSONValue(appLanguage(current.language))},
                           {"release_channel", JSONValue(release_ ? "production" : "development")},
                           {"identity_source", JSONValue("install")},
                           {"session_id", JSONValue(sessionID_)},
                           {"connection_mode", JSONValue(mode)}};
  if (mode == "official" && current.accountID) {
    common.emplace("account_analytics_id", JSONValue(accountAnalyticsID(*current.accountID)));
  }
  for (auto& [name, value] : common) properties.insert_or_assign(name, std::move(value));

  queue_.push_back(JSONValue::object({{"event", JSONValue(std::string(event))},
                                      {"distinct_id", JSONValue(installID_)},
                                      {"timestamp", JSONValue(timestamp(now()))},
                                      {"properties", JSONValue(std::move(properties))}}));
  if (queue_.size() >= kBatchSize) flush();
}

std::optional<TaskHandle<void>> NativeProductAnalytics::flush() {
  if (!enabled_ || queue_.empty()) return std::nullopt;
  std::vector<JSONValue> events = std::exchange(queue_, {});  // lost on any failure below: no retries
  if (!endpoint_ || token_.empty()) {
    logFailure("endpoint_unavailable");
    return std::nullopt;
  }
  std::string body;
  try {
    body = writeJSON(JSONValue::object(
        {{"api_key", JSONValue(token_)}, {"batch", JSONValue(JSONValue::Array(events.begin(), events.end()))}}));
  } catch (const std::exception&) {
    logFailure("encode_failed");
    return std::nullopt;
  }
  HttpRequest request;
  request.method = "POST";
  request.url = *endpoint_;
  request.timeout = seconds(2);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);

  // Only the first failure of a run of failures is reported; a success
  // ends the run.
  auto settle = [weak = weak_from_this()](std::exception_ptr failure) {
    auto self = weak.lock();
    if (!self) return;
    if (!failure) {
      self->sendFailing_ = false;
      return;
    }
    if (!self->sendFailing_) self->logFailure(failureCode(failure));
    self->sendFailing_ = true;
  };
  return spawn(main_, send(shared_from_this(), inputs_.transport, std::move(request), std::move(settle)));
}

void NativeProductAnalytics::endSession() {
  if (ended_ || !startedAt_) return;
  capture("app_session_ended", {{"duration_seconds", JSONValue(std::max(0.0, uptime() - *startedAt_))}});
  ended_ = true;
  if (timer_) {
    timer_->cancel();
    timer_.reset();
  }
  flush();
}

void NativeProductAnalytics::showStep(const std::optional<std::string>& step, std::string_view result) {
  if (step_) {
    if (step && *step == step_->first) return;
    capture("onboarding_step_completed", {{"step", JSONValue(step_->first)},
                                          {"result", JSONValue(std::string(result))},
                                          {"duration_ms", JSONValue(std::max(0.0, uptime() - step_->second) * 1000)}});
  }
  if (!step_ && !step) return;
  step_.reset();
  if (!step) return;
  if (analytics::isOnboardingStep(*step)) {
    step_ = std::make_pair(*step, uptime());
    capture("onboarding_step_viewed", {{"step", JSONValue(*step)}});
  }
}

void NativeProductAnalytics::permission(const std::string& name, std::string_view status) {
  if (!text::isOneOf(status, {"granted", "denied", "restricted", "not-determined", "not_determined"})) return;
  std::string mapped(status);
  if (mapped == "restricted") mapped = "denied";
  if (mapped == "not-determined") mapped = "not_determined";
  auto known = permissions_.find(name);
  if (known != permissions_.end() && known->second == mapped) return;
  permissions_[name] = mapped;
  capture("permission_status", {{"permission", JSONValue(name)}, {"status", JSONValue(mapped)}});
}

void NativeProductAnalytics::petFirstShown(std::optional<Clock::WallTime> processStart) {
  if (reportedPetFirstShown_ || !processStart) return;
  reportedPetFirstShown_ = true;
  const double elapsedMs = std::chrono::duration<double, std::milli>(now() - *processStart).count();
  capture("pet_first_shown", {{"duration_ms", JSONValue(std::max(0.0, std::round(elapsedMs)))}});
}

std::optional<Clock::WallTime> NativeProductAnalytics::processStartDate() {
  // The start time in clock ticks after boot (field 22 of the process's
  // stat line, counted after its parenthesised name) and the boot time.
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long startTicks = 0;
  for (int number = 3; fields >> field; ++number) {
    if (number == 22) {
      startTicks = std::stoull(field);
      break;
    }
  }
  std::ifstream system("/proc/stat");
  long long bootSeconds = -1;
  for (std::string entry; std::getline(system, entry);) {
    if (entry.rfind("btime ", 0) == 0) bootSeconds = std::stoll(entry.substr(6));
  }
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (startTicks == 0 || bootSeconds < 0 || ticksPerSecond <= 0) return std::nullopt;
  auto sinceBoot = std::chrono::duration<double>(static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond));
  return Clock::WallTime(seconds(bootSeconds) + std::chrono::duration_cast<Clock::Duration>(sinceBoot));
}

std::string NativeProductAnalytics::accountAnalyticsID(std::string_view accountID) {
  return sha256Hex(std::string(KW_ANALYTICS_SALT) + std::string(accountID)).substr(0, 32);
}

bool NativeProductAnalytics::isEnabled(const std::map<std::string, std::string>& environment, bool release,
                                       bool packaged, bool testing, bool injectedTransport) {
  if (testing && !injectedTransport) return false;
  std::optional<std::string> switched = lookup(environment, "PET_BRANNOCK_POSTHOG_ENABLED");
  if (switched == "0") return false;
  if (switched == "1") return true;
  return release && packaged && !testing;
}

bool NativeProductAnalytics::underTest() {
  const char* value = std::getenv("KELWICK_UNDER_TEST");
  return value != nullptr && *value != '\0';
}

bool NativeProductAnalytics::packagedBuild() { return KW_PACKAGED != 0; }

std::string NativeProductAnalytics::failureCode(std::exception_ptr error) {
  if (auto code = readCaught<HTTPStatus>(error, [](const HTTPStatus& status) { return status.code(); })) {
    return "http_" + std::to_string(*code);
  }
  if (auto code = readCaught<HttpError>(error, [](const HttpError& failure) { return failure.curlCode(); })) {
    return "curl:" + std::to_string(*code);
  }
  return "unknown";
}

Task<void> NativeProductAnalytics::post(HttpRequest request, HttpConfiguration configuration, Clock::Duration limit) {
  HttpSessionScope once{HttpSession::make(std::move(configuration), limit, limit)};
  HttpTransfer transfer = once.session->start(std::move(request), 64 * 1024);
  HttpHead head;
  try {
    auto awaitingHead = transfer.head();
    head = co_await awaitingHead;
  } catch (const HttpError& error) {
    if (error.kind() != HttpError::Kind::notHTTP) throw;
    head.status = 0;
  }
  if (head.status < 200 || head.status > 299) throw HTTPStatus(head.status);
}

std::map<std::string, std::string> NativeProductAnalytics::processEnvironment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

}  // namespace kw
