#include "support/log/UTCTimestamp.h"

#include <chrono>
#include <cstdio>

namespace kw {

std::string formatUTCTimestamp(std::int64_t millisecondsSince1970) {
  using namespace std::chrono;
  const sys_time<milliseconds> moment{milliseconds{millisecondsSince1970}};
  // floor, not a cast: moments before 1970 belong to the previous day.
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{moment - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

std::string formatUTCDateTime(std::int64_t millisecondsSince1970) {
  using namespace std::chrono;
  const milliseconds whole = floor<seconds>(milliseconds{millisecondsSince1970});
  std::string text = formatUTCTimestamp(whole.count());
  return text.substr(0, text.size() - 5) + "Z";  // drop ".000Z"
}

}  // namespace kw
