#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kw {

class NativeUserDefaults;

// At most `limit` reports per local calendar day, counted in the user
// defaults so that the count survives restarts.
class NativeDailyReportCap {
 public:
  using Date = std::chrono::system_clock::time_point;
  struct CivilDay {
    int year = 0;
    int month = 0;
    int day = 0;
  };
  // The local calendar day of a date.
  using Calendar = std::function<CivilDay(Date)>;

  struct Decision {
    bool allowed = false;
    bool logNow = false;  // for a refusal: the first of its day
    friend bool operator==(const Decision&, const Decision&) = default;
    static Decision allow() { return {true, false}; }
    static Decision blocked(bool logNow) { return {false, logNow}; }
  };

  static constexpr const char* kDayKey = "KelwickReportDailyDay";
  static constexpr const char* kCountKey = "KelwickReportDailyCount";
  static constexpr const char* kBlockedLoggedKey = "KelwickReportDailyBlockedLogged";

  NativeDailyReportCap(std::int64_t limit, std::shared_ptr<NativeUserDefaults> defaults, Calendar calendar,
                       std::function<Date()> now);

  Decision admit();
  std::int64_t limit() const noexcept { return limit_; }
  std::string dayStamp(Date date) const;

  // The calendar of the user's time zone as it is when called.
  static Calendar currentCalendar();

 private:
  std::mutex lock_;
  const std::int64_t limit_;
  std::shared_ptr<NativeUserDefaults> defaults_;
  Calendar calendar_;
  std::function<Date()> now_;
};

}  // namespace kw
