#include "platform/linux/IcsCalendar.h"

#include <libical/ical.h>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace kw::platform {

namespace {

using Seconds = std::int64_t;

// A time as written in the file, with the zone its TZID names (none: UTC
// when the time says so, else floating or a date).
struct Moment {
  icaltimetype time = icaltime_null_time();
  icaltimezone* zone = nullptr;
};

// How long each occurrence lasts: whole days for all-day events, so that a
// day stays a day across a change of daylight saving time, else seconds.
struct Span {
  std::int64_t days = 0;
  Seconds seconds = 0;
};

struct Event {
  std::string uid;
  std::string title;
  bool cancelled = false;
  bool withOthers = false;
  Moment start;
  Span span;
  std::vector<icalrecurrencetype> rules;
  std::vector<Moment> extraDates;
  std::vector<Moment> excludedDates;
  std::optional<Moment> recurrenceId;
};

// Floating times and dates are read in the process's default zone, with
// one calendar per read.
class DefaultZone {
 public:
  DefaultZone() {
    UErrorCode status = U_ZERO_ERROR;
    calendar_ = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status)) calendar_.reset();
  }
  Seconds seconds(const icaltimetype& time) {
    if (!calendar_) return icaltime_as_timet(time);
    calendar_->clear();
    calendar_->set(time.year, time.month - 1, time.day, time.is_date ? 0 : time.hour, time.is_date ? 0 : time.minute,
                   time.is_date ? 0 : time.second);
    UErrorCode status = U_ZERO_ERROR;
    const UDate date = calendar_->getTime(status);
    if (U_FAILURE(status)) return icaltime_as_timet(time);
    return static_cast<Seconds>(std::floor(date / 1000.0));
  }

 private:
  std::unique_ptr<icu::Calendar> calendar_;
};

Seconds instantOf(const Moment& moment, DefaultZone& local) {
  const icaltimetype& time = moment.time;
  if (time.is_date) return local.seconds(time);
  if (icaltime_is_utc(time)) return icaltime_as_timet(time);
  if (moment.zone) return icaltime_as_timet_with_zone(time, moment.zone);
  return local.seconds(time);
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The zone a TZID names: the file's own VTIMEZONE first, then the system
// zone database (which also knows the prefixed ids some programs write).
icaltimezone* zoneOf(icalproperty* property, icalcomponent* root) {
  icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  if (!parameter) return nullptr;
  const char* tzid = icalparameter_get_tzid(parameter);
  if (!tzid || !*tzid) return nullptr;
  if (icaltimezone* own = icalcomponent_get_timezone(root, tzid)) return own;
  if (icaltimezone* system = icaltimezone_get_builtin_timezone_from_tzid(tzid)) return system;
  return icaltimezone_get_builtin_timezone(tzid);
}

std::optional<Moment> momentOf(icalproperty* property, icaltimetype time, icalcomponent* root) {
  if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time)) return std::nullopt;
  Moment moment{time, nullptr};
  if (!time.is_date && !icaltime_is_utc(time)) moment.zone = zoneOf(property, root);
  return moment;
}

std::optional<std::string> propertyText(icalcomponent* component, const char* name) {
  for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); property;
       property = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
    const char* propertyName = icalproperty_get_property_name(property);
    if (!propertyName || upper(propertyName) != name) continue;
    const char* value = icalproperty_get_value_as_string(property);
    if (value) return std::string(value);
  }
  return std::nullopt;
}

// Somebody else takes part when ORGANIZER and the ATTENDEEs name at least
// two different addresses; nothing else of an attendee is read.
bool withOthers(icalcomponent* event) {
  std::set<std::string> addresses;
  for (icalproperty_kind kind : {ICAL_ORGANIZER_PROPERTY, ICAL_ATTENDEE_PROPERTY}) {
    for (icalproperty* property = icalcomponent_get_first_property(event, kind); property;
         property = icalcomponent_get_next_property(event, kind)) {
      const char* value = icalproperty_get_value_as_string(property);
      if (!value) continue;
      std::string address = lower(value);
      if (address.starts_with("mailto:")) address.erase(0, 7);
      if (!address.empty()) addresses.insert(address);
    }
  }
  return addresses.size() >= 2;
}

std::optional<Event> eventOf(icalcomponent* component, icalcomponent* root) {
  Event event;
  icalproperty* uid = icalcomponent_get_first_property(component, ICAL_UID_PROPERTY);
  const char* uidText = uid ? icalproperty_get_uid(uid) : nullptr;
  if (!uidText || !*uidText) return std::nullopt;
  event.uid = uidText;
  icalproperty* dtstart = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
  if (!dtstart) return std::nullopt;
  std::optional<Moment> start = momentOf(dtstart, icalproperty_get_dtstart(dtstart), root);
  if (!start) return std::nullopt;
  event.start = *start;
  if (icalproperty* summary = icalcomponent_get_first_property(component, ICAL_SUMMARY_PROPERTY)) {
    if (const char* text = icalproperty_get_summary(summary)) event.title = text;
  }
  if (icalproperty* status = icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY)) {
    event.cancelled = icalproperty_get_status(status) == ICAL_STATUS_CANCELLED;
  }
  event.withOthers = withOthers(component);

  // The length, as RFC 5545 reads it: DTEND, else DURATION, else one day
  // for a date and nothing for a date-time.
  DefaultZone local;
  if (icalproperty* dtend = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
    const std::optional<Moment> end = momentOf(dtend, icalproperty_get_dtend(dtend), root);
    if (end && start->time.is_date) {
      icaltimetype from = start->time, to = end->time;
      from.is_date = to.is_date = 1;
      from.zone = to.zone = nullptr;
      event.span.days = (icaltime_as_timet(to) - icaltime_as_timet(from)) / 86400;
    } else if (end) {
      event.span.seconds = instantOf(*end, local) - instantOf(*start, local);
    }
  } else if (icalproperty* duration = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY)) {
    const icaldurationtype length = icalproperty_get_duration(duration);
    if (start->time.is_date) {
      event.span.days = (static_cast<std::int64_t>(length.weeks) * 7 + length.days) * (length.is_neg ? -1 : 1);
    } else {
      event.span.seconds = icaldurationtype_as_int(length);
    }
  } else if (start->time.is_date) {
    event.span.days = 1;
  }

  for (icalproperty* rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY); rule;
       rule = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
    event.rules.push_back(icalproperty_get_rrule(rule));
  }
  for (icalproperty* rdate = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY); rdate;
       rdate = icalcomponent_get_next_property(component, ICAL_RDATE_PROPERTY)) {
    const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
    const icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
    if (std::optional<Moment> moment = momentOf(rdate, time, root)) event.extraDates.push_back(*moment);
  }
  for (icalproperty* exdate = icalcomponent_get_first_property(component, ICAL_EXDATE_PROPERTY); exdate;
       exdate = icalcomponent_get_next_property(component, ICAL_EXDATE_PROPERTY)) {
    if (std::optional<Moment> moment = momentOf(exdate, icalproperty_get_exdate(exdate), root)) {
      event.excludedDates.push_back(*moment);
    }
  }
  if (icalproperty* recurrence = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY)) {
    event.recurrenceId = momentOf(recurrence, icalproperty_get_recurrenceid(recurrence), root);
    if (!event.recurrenceId) return std::nullopt;
  }
  return event;
}

CalendarTime timeOf(Seconds seconds) { return CalendarTime(std::chrono::seconds(seconds)); }

}  // namespace

struct IcsCalendar::Content {
  std::vector<icalcomponent*> roots;
  std::vector<Event> events;

  ~Content() {
    for (icalcomponent* root : roots) icalcomponent_free(root);
  }
};

IcsCalendar::IcsCalendar() : content_(std::make_unique<Content>()) {}
IcsCalendar::~IcsCalendar() = default;

std::optional<std::string> IcsCalendar::colorHex(std::string_view text) {
  if (text.size() != 7 && text.size() != 9) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  for (char c : text.substr(1)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // Each component read as n/255 and written back as round(n/255 × 255):
  // the digits themselves, in upper case.
  return upper(std::string(text.substr(0, 7)));
}

std::shared_ptr<const IcsCalendar> IcsCalendar::parse(std::string_view text) {
  static std::once_flag quiet;
  // A malformed file is outside input, never a reason to abort.
  std::call_once(quiet, [] { icalerror_set_errors_are_fatal(0); });
  std::shared_ptr<IcsCalendar> calendar(new IcsCalendar());
  const std::string terminated(text);
  icalcomponent* parsed = icalparser_parse_string(terminated.c_str());
  if (!parsed) return calendar;
  Content& content = *calendar->content_;
  content.roots.push_back(parsed);
  std::vector<icalcomponent*> calendars;
  if (icalcomponent_isa(parsed) == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(parsed);
  } else if (icalcomponent_isa(parsed) == ICAL_XROOT_COMPONENT) {
    for (icalcomponent* inner = icalcomponent_get_first_component(parsed, ICAL_VCALENDAR_COMPONENT); inner;
         inner = icalcomponent_get_next_component(parsed, ICAL_VCALENDAR_COMPONENT)) {
      calendars.push_back(inner);
    }
  }
  for (icalcomponent* root : calendars) {
    if (!calendar->name_) {
      std::optional<std::string> name = propertyText(root, "X-WR-CALNAME");
      if (name && !name->empty()) calendar->name_ = std::move(name);
    }
    if (!calendar->colorHex_) {
      for (const char* key : {"COLOR", "X-APPLE-CALENDAR-COLOR"}) {
        if (std::optional<std::string> written = propertyText(root, key)) {
          if ((calendar->colorHex_ = colorHex(*written))) break;
        }
      }
    }
    for (icalcomponent* component = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); component;
         component = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
      if (std::optional<Event> event = eventOf(component, root)) content.events.push_back(std::move(*event));
    }
  }
  return calendar;
}

void IcsCalendar::expand(CalendarTime from, CalendarTime to, const std::string& calendarId, Budget& budget,
                         std::vector<NativeCalendarEvent>& events) const {
  const Seconds fromSeconds = std::chrono::floor<std::chrono::seconds>(from.time_since_epoch()).count();
  const Seconds toSeconds = std::chrono::ceil<std::chrono::seconds>(to.time_since_epoch()).count();
  DefaultZone local;

  auto endOf = [&](const Moment& start, Seconds startSeconds, const Span& span) -> Seconds {
    if (!start.time.is_date) return startSeconds + span.seconds;
    icaltimetype end = start.time;
    icaltime_adjust(&end, static_cast<int>(span.days), 0, 0, 0);
    return local.seconds(end);
  };
  // Adds one occurrence when it overlaps the window; false once the budget
  // is spent.
  auto emit = [&](const Event& event, const Moment& start) {
    const Seconds startSeconds = instantOf(start, local);
    const Seconds endSeconds = endOf(start, startSeconds, event.span);
    if (endSeconds < fromSeconds || startSeconds > toSeconds) return;
    events.push_back({event.uid, calendarId, event.title, timeOf(startSeconds), timeOf(endSeconds),
                      static_cast<bool>(start.time.is_date), event.withOthers});
    if (endSeconds > startSeconds) ++budget.counted;
  };

  // Moved or cancelled occurrences, by the series and the start they replace.
  std::map<std::string, std::set<Seconds>> replaced;
  for (const Event& event : content_->events) {
    if (event.recurrenceId) replaced[event.uid].insert(instantOf(*event.recurrenceId, local));
  }

  for (const Event& event : content_->events) {
    if (budget.exhausted()) return;
    if (event.cancelled) continue;
    if (event.recurrenceId) {
      emit(event, event.start);
      continue;
    }
    if (event.rules.empty() && event.extraDates.empty()) {
      emit(event, event.start);
      continue;
    }
    std::set<Seconds> skipped;
    for (const Moment& excluded : event.excludedDates) skipped.insert(instantOf(excluded, local));
    if (auto found = replaced.find(event.uid); found != replaced.end()) skipped.insert(found->second.begin(), found->second.end());

    // The starts of the series, in time order and each once.
    std::map<Seconds, Moment> starts;
    const Seconds startSeconds = instantOf(event.start, local);
    if (startSeconds <= toSeconds) starts.emplace(startSeconds, event.start);
    for (const Moment& extra : event.extraDates) {
      const Seconds seconds = instantOf(extra, local);
      if (seconds <= toSeconds) starts.emplace(seconds, extra);
    }
    // A rule gathers no more starts than could still be sent, plus those
    // that may turn out to be excluded.
    const std::size_t gatherLimit = budget.limit - budget.counted + skipped.size() + 1;
    const Seconds reach = event.start.time.is_date ? event.span.days * 86400 : event.span.seconds;
    for (const icalrecurrencetype& rule : event.rules) {
      icalrecur_iterator* iterator = icalrecur_iterator_new(rule, event.start.time);
      if (!iterator) continue;
      // A long-running series starts near the window rather than at its
      // first occurrence (not possible for a counted rule); two days of
      // margin cover any zone offset.
      const Seconds seek = fromSeconds - std::max<Seconds>(reach, 0) - 2 * 86400;
      if (rule.count == 0 && seek > startSeconds) {
        icaltimetype near = icaltime_from_timet_with_zone(seek, event.start.time.is_date, nullptr);
        near.zone = event.start.time.zone;
        icalrecur_iterator_set_start(iterator, near);
      }
      std::size_t gathered = 0;
      for (icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next);
           next = icalrecur_iterator_next(iterator)) {
        Moment moment{next, event.start.zone};
        moment.time.is_date = event.start.time.is_date;
        moment.time.zone = event.start.time.zone;
        const Seconds seconds = instantOf(moment, local);
        if (seconds > toSeconds) break;
        if (seconds + reach < fromSeconds) continue;
        starts.emplace(seconds, moment);
        if (++gathered >= gatherLimit) break;
      }
      icalrecur_iterator_free(iterator);
    }
    for (const auto& [seconds, moment] : starts) {
      if (budget.exhausted()) return;
      if (skipped.contains(seconds)) continue;
      emit(event, moment);
    }
  }
}

}  // namespace kw::platform
