#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/CodedError.h"
#include "support/http/HttpConfiguration.h"
#include "support/http/HttpRequest.h"
#include "support/json/JSONValue.h"

namespace kw {

// The program's product analytics: a small fixed set of usage events,
// checked against their schemas, stamped with one pseudonymous context,
// queued and sent in batches to the analytics relay. Off in development
// builds, under test and when the environment switches it off; then every
// operation returns at once and nothing is sent. All of it runs on the main
// executor; only the network wait happens elsewhere. It lives in a
// std::shared_ptr: sends in flight keep it alive, its 30-second tick does
// not.
class NativeProductAnalytics : public std::enable_shared_from_this<NativeProductAnalytics> {
 public:
  struct Context {
    std::string language = "en";
    std::string mode = "none";
    std::optional<std::string> accountID;
  };
  // Sends one batch request; throws on failure.
  using Transport = std::function<Task<void>(HttpRequest)>;

  // A batch the relay refused with this status (0: the answer was not HTTP).
  class HTTPStatus : public std::exception, public CodedError {
   public:
    explicit HTTPStatus(std::int64_t code) : code_(code) {}
    std::int64_t code() const noexcept { return code_; }
    const char* what() const noexcept override { return "analytics relay refused the batch"; }
    std::string_view failureKind() const noexcept override { return "httpstatus"; }

   private:
    std::int64_t code_;
  };

  struct Inputs {
    std::filesystem::path directory;  // the profile's "native-client" folder
    std::string distribution;         // the edition channel word of the build
    std::string version;
    std::map<std::string, std::string> environment;
    bool release = true;
    bool packaged = false;
    bool testing = false;
    Transport transport;                     // empty: post()
    std::function<Clock::WallTime()> clock;  // empty: the executor's wall clock
    std::function<double()> uptime;          // empty: the executor's uptime
    std::function<void(const std::string&)> logFailure;
  };

  static std::shared_ptr<NativeProductAnalytics> make(Executor& main, Inputs inputs);
  ~NativeProductAnalytics();
  NativeProductAnalytics(const NativeProductAnalytics&) = delete;
  NativeProductAnalytics& operator=(const NativeProductAnalytics&) = delete;

  // Read at every capture; the store replaces it right after creation.
  std::function<Context()> context = [] { return Context{}; };

  // Once per process: "app_started", the daily-active check and, when
  // enabled, the 30-second tick (daily-active check and flush).
  void start(std::string_view launchSource);
  // Queues the event when it matches its schema; drops it silently
  // otherwise. The 20th queued event sends the queue.
  void capture(std::string_view event, JSONValue::Object properties);
  // "app_daily_active" once per calendar day and profile, across restarts.
  void dailyActive();
  // Sends the queue now; the sending task, or none when nothing was sent.
  std::optional<TaskHandle<void>> flush();
  // Once: "app_session_ended", then a last flush; nothing is recorded after.
  void endSession();
  // The onboarding step on screen changed (none: onboarding left the
  // screen); `result` is the outcome of the step being left.
  void showStep(const std::optional<std::string>& step, std::string_view result);
  void permission(const std::string& name, std::string_view status);
  void petFirstShown(std::optional<Clock::WallTime> processStart);

  bool enabled() const noexcept { return enabled_; }
  const std::string& installID() const noexcept { return installID_; }
  bool firstRun() const noexcept { return firstRun_; }
  const std::string& sessionID() const noexcept { return sessionID_; }
  const std::string& distribution() const noexcept { return distribution_; }
  const std::string& version() const noexcept { return version_; }
  bool release() const noexcept { return release_; }
  const std::string& token() const noexcept { return token_; }
  const std::optional<std::string>& endpoint() const noexcept { return endpoint_; }
  const std::vector<JSONValue>& queue() const noexcept { return queue_; }
  const std::optional<std::string>& lastDay() const noexcept { return lastDay_; }

  // The process's start time from the kernel's process table.
  static std::optional<Clock::WallTime> processStartDate();
  // The first 32 hexadecimal digits of SHA-256(salt + account id).
  static std::string accountAnalyticsID(std::string_view accountID);
  static bool isEnabled(const std::map<std::string, std::string>& environment, bool release, bool packaged,
                        bool testing, bool injectedTransport);
  // KELWICK_UNDER_TEST is set (the test runner sets it for every test).
  static bool underTest();
  // Whether this build was made by the packaging, the only builds that send.
  static bool packagedBuild();
  // "http_<status>", "curl:<libcurl code>", or "unknown".
  static std::string failureCode(std::exception_ptr error);
  // The default transport: a fresh session with `limit` as its idle and
  // total limits, made and invalidated for this one request; a 2xx answer is
  // success. The request's own timeout applies as well.
  static Task<void> post(HttpRequest request, HttpConfiguration configuration = {},
                         Clock::Duration limit = std::chrono::seconds(2));
  // This process's environment.
  static std::map<std::string, std::string> processEnvironment();

 private:
  NativeProductAnalytics(Executor& main, Inputs inputs);

  Executor& main_;
  Inputs inputs_;
  bool enabled_ = false;
  std::string token_;
  std::optional<std::string> endpoint_;
  std::filesystem::path preferences_;
  std::string installID_;
  bool firstRun_ = true;
  std::string sessionID_;
  std::string distribution_;
  std::string version_;
  bool release_ = false;
  bool sendFailing_ = false;
  std::vector<JSONValue> queue_;
  std::optional<TaskHandle<void>> timer_;
  std::optional<double> startedAt_;
  bool ended_ = false;
  std::optional<std::string> lastDay_;
  std::optional<std::pair<std::string, double>> step_;
  std::map<std::string, std::string> permissions_;
  bool reportedPetFirstShown_ = false;

  Clock::WallTime now() const;
  double uptime() const;
  void logFailure(const std::string& code) const;
};

}  // namespace kw
