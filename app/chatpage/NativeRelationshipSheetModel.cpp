#include "app/chatpage/NativeRelationshipSheetModel.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/chatpage/NativeRelationshipText.h"
#include "support/async/CancellationCheck.h"
#include "support/async/CancellationError.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// As far as ICU's calendar arithmetic stays exact: 10^8 days either side.
constexpr double maxMilliseconds = 8.64e15;
constexpr const char* partOfDayKeys[] = {"凌晨", "上午", "下午", "晚上"};

double truncated(double value) {
  if (!std::isfinite(value)) return 0;
  return std::trunc(value) + 0.0;
}

// The "MMMd" formatter of the interface language in a zone, with a
// Gregorian calendar in that zone for the hour; one per language, zone and
// thread (ICU's formatters are costly to make and not safe to share).
struct PeriodFormatter {
  std::unique_ptr<icu::SimpleDateFormat> format;
  std::unique_ptr<icu::Calendar> calendar;
};

PeriodFormatter* periodFormatter(const NativeChatCalendar& calendar) {
  const std::string language = NativeLocalization::language();
  const std::string key = language + '\n' + calendar.timeZone;
  thread_local std::map<std::string, PeriodFormatter> cache;
  if (auto found = cache.find(key); found != cache.end()) return &found->second;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(language, status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = generator->getBestPattern(u"MMMd", status);
  if (U_FAILURE(status)) return nullptr;
  PeriodFormatter made;
  made.format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZone)));
  made.calendar = std::make_unique<icu::GregorianCalendar>(zone->clone(), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return nullptr;
  made.format->setTimeZone(*zone);
  return &cache.emplace(key, std::move(made)).first->second;
}

}  // namespace

std::vector<std::string> nativeRelationshipDeltas(const JSONValue& item) {
  const JSONValue* previous = item.find("previous");
  const JSONValue* next = item.find("next");
  auto value = [](const JSONValue* side, std::string_view key) { return side ? truncated(side->number(key, 0)) : 0.0; };
  std::vector<std::string> texts;
  for (std::string_view key : {"bond", "x", "y"}) {
    const double d = value(next, key) - value(previous, key);
    if (d == 0 || !std::isfinite(d)) continue;
    std::string_view label;
    std::string_view sign = "+";
    if (key == "bond") {
      label = "关系";
      if (d < 0) sign = "\u2212";
    } else if (key == "x") {
      label = d > 0 ? "主动找你" : "等你开口";
    } else {
      label = d > 0 ? "带刺" : "温柔";
    }
    texts.push_back(L(label) + " " + std::string(sign) + nativeRelationshipNumber(std::fabs(d)));
  }
  return texts;
}

std::string nativeRelationshipPeriod(double milliseconds, const NativeChatCalendar& calendar) {
  const double time = std::isfinite(milliseconds) && std::fabs(milliseconds) <= maxMilliseconds ? milliseconds : 0;
  PeriodFormatter* formatter = periodFormatter(calendar);
  if (!formatter) return "";
  icu::UnicodeString day;
  formatter->format->format(time, day);
  UErrorCode status = U_ZERO_ERROR;
  formatter->calendar->setTime(time, status);
  const int hour = formatter->calendar->get(UCAL_HOUR_OF_DAY, status);
  std::string text;
  day.toUTF8String(text);
  return text + " " + L(partOfDayKeys[nativeChatPartOfDay(U_SUCCESS(status) ? hour : 0)]);
}

std::string relationshipItemID(const JSONValue& item) { return item.text("id", ""); }

std::string nativeRelationshipChangeLabel(const JSONValue& item, const NativeChatCalendar& calendar) {
  std::string label = nativeBrannockMoodLabel(item.text("mood", "")) + " · " +
                      nativeRelationshipPeriod(item.number("occurredAt", 0), calendar);
  for (const std::string& change : nativeRelationshipDeltas(item)) label += " · " + change;
  return label;
}

JSONValue nativeRelationshipState(const JSONValue& character) {
  const JSONValue* inner = character.find("state");
  if (inner && inner->isObject() && !inner->dictionary().empty()) return *inner;
  return character;
}

std::string nativeRelationshipTitle(const JSONValue& character) {
  return nativeBondStageLabel(character.text("bondStage", "")) + " " +
         nativeRelationshipNumber(nativeRelationshipState(character).number("bond", 0));
}

NativeRelationshipSheetModel::NativeRelationshipSheetModel(NativeChatPageStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeRelationshipSheetModel::~NativeRelationshipSheetModel() {
  liveness_.invalidate();
  if (resetTask_) resetTask_.cancel();
}

void NativeRelationshipSheetModel::appear() {
  if (shown_) return;
  shown_ = true;
  storeSubscription_ = store_.onChatPageWillChange([this] { storeWillChange(); });
  startReset();
}

void NativeRelationshipSheetModel::close() {
  if (resetTask_) resetTask_.cancel();
  resetTask_ = {};
  storeSubscription_ = {};
  shown_ = false;
  ++readToken_;
  history_.clear();
  curve_.clear();
  nextCursor_.reset();
  loading_ = false;
  loaded_ = false;
  failed_ = false;
  changed();
}

void NativeRelationshipSheetModel::earlier() { spawn(main_, load(true)); }

void NativeRelationshipSheetModel::retry() { spawn(main_, load(false)); }

// The store announces a change before making it: look at the generation on
// the next turn, once for everything changed meanwhile.
void NativeRelationshipSheetModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    if (shown_ && store_.chatPageReading().dataGeneration != resetGeneration_) startReset();
  });
}

void NativeRelationshipSheetModel::startReset() {
  if (resetTask_) resetTask_.cancel();
  resetGeneration_ = store_.chatPageReading().dataGeneration;
  resetTask_ = spawn(main_, reset());
}

Task<void> NativeRelationshipSheetModel::reset() {
  if (loading_) {
    // Take over from the read in flight: it becomes stale, and this read
    // starts now instead of finding the sheet busy.
    ++readToken_;
    loading_ = false;
  }
  history_.clear();
  curve_.clear();
  nextCursor_.reset();
  loaded_ = false;
  changed();
  auto first = load(false);
  co_await first;
}

Task<void> NativeRelationshipSheetModel::load(bool older) {
  if (loading_) co_return;
  if (older && !nextCursor_) co_return;
  auto alive = liveness_.token();
  loading_ = true;
  const std::uint64_t token = readToken_;
  const std::int64_t generation = store_.chatPageReading().dataGeneration;
  changed();

  JSONValue::Object params;
  if (older) params.emplace("cursor", JSONValue(*nextCursor_));
  std::optional<JSONValue> result;
  std::exception_ptr failure;
  try {
    auto read = store_.pageCommands().invoke("character.relationship", std::move(params));
    result = co_await read;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive || token != readToken_) co_return;  // closed or taken over: no longer ours

  const bool current = store_.chatPageReading().dataGeneration == generation && !isCancellation(failure);
  if (current && failure) {
    failed_ = true;
    store_.recordFailure("error", "relationship.load_failed", failure, older ? "older_page" : "first_page");
  } else if (current) {
    // The kept list: the first item of each id (items without one share
    // ""), and only items that change something.
    const JSONValue::Array& page = result->list("items");
    std::vector<JSONValue> candidates;
    if (older) candidates = std::move(history_);
    candidates.insert(candidates.end(), page.begin(), page.end());
    std::vector<JSONValue> kept;
    kept.reserve(candidates.size());
    std::unordered_set<std::string> seen;
    for (JSONValue& item : candidates) {
      if (!seen.insert(relationshipItemID(item)).second) continue;
      if (nativeRelationshipDeltas(item).empty()) continue;
      kept.push_back(std::move(item));
    }
    history_ = std::move(kept);
    curve_ = result->list("curve");
    const JSONValue* cursor = result->find("nextCursor");
    nextCursor_ = cursor && cursor->isString() ? std::optional(*cursor->string()) : std::nullopt;
    loaded_ = true;
    failed_ = false;
  }
  loading_ = false;
  changed();
}

void NativeRelationshipSheetModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
