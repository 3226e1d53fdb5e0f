#include "app/home/NativeMatterDetail.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/design/BrannockText.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr std::size_t askSummaryCharacters = 6000;
// The calendar's range as the clock texts take it: beyond it a time shows
// no date rather than whatever the formatter's arithmetic makes of it.
constexpr double maxMilliseconds = 8.64e15;

double numberOr(const JSONValue& value, std::string_view key) {
  const double number = value.number(key, 0);
  return std::isfinite(number) ? number : 0;
}

// A double in its default text form: integral values below 1e16 with ".0",
// others in the shortest form that reads back the same.
std::string doubleText(double value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e16) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0).ptr;
    return std::string(buffer, end) + ".0";
  }
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// Abbreviated month and day ("MMMd") in the language's own order, in the
// user's time zone; one formatter per language, zone and thread.
const icu::SimpleDateFormat* dateFormatter(std::string_view language) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString zoneID;
  zone->getID(zoneID);
  std::string key(language);
  key += '\n';
  zoneID.toUTF8String(key);

  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
  if (auto found = cache.find(key); found != cache.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(std::string(language), status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = generator->getBestPattern(u"MMMd", status);
  if (U_FAILURE(status)) return nullptr;
  auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  made->adoptTimeZone(zone.release());
  return cache.emplace(std::move(key), std::move(made)).first->second.get();
}

std::string dateText(double milliseconds, std::string_view language) {
  if (!(std::fabs(milliseconds) <= maxMilliseconds)) return {};
  const icu::SimpleDateFormat* format = dateFormatter(language);
  if (!format) return {};
  icu::UnicodeString text;
  format->format(static_cast<UDate>(milliseconds), text);
  std::string result;
  text.toUTF8String(result);
  return result;
}

std::string clockOf(const JSONValue& record, std::string_view key, std::string_view language) {
  const JSONValue* value = record.find(key);
  return value ? brannockClock(*value, language) : std::string();
}

}  // namespace

std::string nativeMatterName(const JSONValue& line, std::string_view language) {
  if (line.text("id", "") == "unclassified") return NativeLocalization::text("未归类记录", language);
  return line.text("name", "");
}

std::string nativeMatterName(const JSONValue& line) { return nativeMatterName(line, NativeLocalization::language()); }

std::vector<std::string> nativeMatterCardIDs(const JSONValue::Array& records) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> taken;
  for (const JSONValue& record : records) {
    std::string id = record.text("cardId", "");
    if (id.empty() || !taken.insert(id).second) continue;
    ids.push_back(std::move(id));
  }
  return ids;
}

std::string nativeMatterRecordIdentity(const JSONValue& record) {
  return record.text("cardId", "") + ":" + doubleText(numberOr(record, "startAt")) + ":" +
         doubleText(numberOr(record, "endAt"));
}

std::vector<NativeMatterRecordRow> nativeMatterRecordRows(const JSONValue& line, std::string_view language) {
  const JSONValue::Array& records = line.list("records");
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return numberOr(records[a], "startAt") > numberOr(records[b], "startAt");
  });

  std::vector<NativeMatterRecordRow> rows;
  rows.reserve(order.size());
  std::unordered_map<std::string, int> seen;
  for (const std::size_t index : order) {
    const JSONValue& record = records[index];
    NativeMatterRecordRow row;
    row.index = index;
    row.key = nativeMatterRecordIdentity(record);
    if (const int count = ++seen[row.key]; count > 1) row.key += "#" + std::to_string(count);
    row.cardID = record.text("cardId", "");
    row.title = record.text("title", "");
    row.date = dateText(numberOr(record, "startAt"), language);
    row.timeRange = clockOf(record, "startAt", language) + " – " + clockOf(record, "endAt", language);
    row.accessibilityID = "native-matter-record-" + row.cardID;
    rows.push_back(std::move(row));
  }
  return rows;
}

NativeMatterAsk nativeMatterAsk(const JSONValue& line, std::string_view language) {
  const JSONValue::Array& records = line.list("records");
  std::string titles;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) titles += '\n';
    titles += records[i].text("title", "");
  }
  NativeMatterAsk ask;
  ask.title = nativeMatterName(line, language);
  ask.summary = std::string(text::prefixCharacters(titles, askSummaryCharacters));
  ask.sourceIDs = nativeMatterCardIDs(records);
  return ask;
}

NativeMatterDetailModel::NativeMatterDetailModel(NativeDetailStore& store, JSONValue initialLine)
    : store_(store), line_(std::move(initialLine)) {
  busySubscription_ = store_.workbenchNavigation().detailBusy().subscribe([this](bool) {
    changed_.forEach([](const std::function<void()>& observer) {
      if (observer) observer();
    });
  });
}

bool NativeMatterDetailModel::askEnabled() const { return !store_.workbenchNavigation().detailBusy().get(); }

void NativeMatterDetailModel::openRecord(std::size_t index) {
  const JSONValue::Array& records = line_.list("records");
  if (index >= records.size()) return;
  store_.workbenchNavigation().openDetail(NativeWorkbenchDetail::makeRecord(records[index].text("cardId", "")));
}

void NativeMatterDetailModel::ask() {
  NativeMatterAsk reference = nativeMatterAsk(line_, NativeLocalization::language());
  store_.attachChatReference(std::move(reference.title), std::move(reference.summary), std::move(reference.sourceIDs));
}

}  // namespace kw
