#include "services/NativeDailyReportCap.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <cstdio>

#include "services/NativeUserDefaults.h"

namespace kw {

NativeDailyReportCap::NativeDailyReportCap(std::int64_t limit, std::shared_ptr<NativeUserDefaults> defaults,
                                           Calendar calendar, std::function<Date()> now)
    : limit_(limit), defaults_(std::move(defaults)), calendar_(std::move(calendar)), now_(std::move(now)) {}

std::string NativeDailyReportCap::dayStamp(Date date) const {
  const CivilDay day = calendar_(date);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

NativeDailyReportCap::Decision NativeDailyReportCap::admit() {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string today = dayStamp(now_());
  if (defaults_->string(kDayKey) != today) {
    defaults_->set(kDayKey, today);
    defaults_->set(kCountKey, std::int64_t{0});
    defaults_->set(kBlockedLoggedKey, false);
  }
  const std::int64_t count = defaults_->integer(kCountKey).value_or(0);
  if (count >= limit_) {
    if (!defaults_->boolean(kBlockedLoggedKey).value_or(false)) {
      defaults_->set(kBlockedLoggedKey, true);
      return Decision::blocked(true);
    }
    return Decision::blocked(false);
  }
  defaults_->set(kCountKey, count + 1);
  return Decision::allow();
}

NativeDailyReportCap::Calendar NativeDailyReportCap::currentCalendar() {
  // The zone is taken now, as the user's calendar is when reporting starts.
  std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
  return [zone](Date date) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone->clone(), status));
    CivilDay day;
    if (U_FAILURE(status) || !calendar) return day;  // missing parts count as 0
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    calendar->setTime(static_cast<UDate>(millis), status);
    if (U_FAILURE(status)) return day;
    UErrorCode fieldStatus = U_ZERO_ERROR;
    day.year = calendar->get(UCAL_YEAR, fieldStatus);
    day.month = calendar->get(UCAL_MONTH, fieldStatus) + 1;
    day.day = calendar->get(UCAL_DATE, fieldStatus);
    if (U_FAILURE(fieldStatus)) return CivilDay{};
    return day;
  };
}

}  // namespace kw
