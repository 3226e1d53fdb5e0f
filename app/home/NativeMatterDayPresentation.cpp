#include "app/home/NativeMatterDayPresentation.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr std::size_t doneNamesShown = 4;

// A text member without a copy; "" when missing or not a text.
std::string_view textOf(const JSONValue& value, std::string_view key) {
  const JSONValue* member = value.find(key);
  const std::string* text = member ? member->string() : nullptr;
  return text ? std::string_view(*text) : std::string_view();
}

bool isNullMember(const JSONValue& value, std::string_view key) {
  const JSONValue* member = value.find(key);
  return !member || member->isNull();
}

// The thing id without a copy: "key" when non-empty, else "id".
std::string_view thingID(const JSONValue& thing) {
  const std::string_view key = textOf(thing, "key");
  return key.empty() ? textOf(thing, "id") : key;
}

bool isOpenByStatus(const JSONValue& thing) { return textOf(thing, "status") != "done"; }

std::string localized(std::string_view key, std::string_view language, std::span<const std::string_view> arguments = {}) {
  return NativeLocalization::text(key, language, arguments);
}

std::string countText(std::size_t more, std::string_view language) {
  const std::string count = std::to_string(more);
  const std::array<std::string_view, 1> arguments{count};
  return localized("等 %@ 件", language, arguments);
}

// Keys for a list of ids: each id, with "#2", "#3"... for its repeats.
std::vector<std::string> occurrenceKeys(const std::vector<std::string_view>& ids) {
  std::unordered_map<std::string_view, int> seen;
  seen.reserve(ids.size());
  std::vector<std::string> keys;
  keys.reserve(ids.size());
  for (std::string_view id : ids) {
    const int count = ++seen[id];
    std::string key(id);
    if (count > 1) {
      key += '#';
      key += std::to_string(count);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

// The first thing (by position) whose status is not "done" that holds each
// matter id, built once per day so that matching an entry is one look-up.
std::unordered_map<std::string_view, std::size_t> firstOpenThingByMatter(const std::vector<const JSONValue*>& things) {
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < things.size(); ++i) {
    if (!isOpenByStatus(*things[i])) continue;
    for (const JSONValue& matterID : things[i]->list("matterIds")) {
      if (const std::string* text = matterID.string()) index.emplace(*text, i);
    }
  }
  return index;
}

using MatterThings = std::unordered_map<std::string_view, std::size_t>;

// The featured card's stable order over positions, given the ids of the
// things just seen.
std::vector<std::size_t> orderBySeen(const std::vector<const JSONValue*>& things,
                                     const std::unordered_set<std::string_view>& seenIDs) {
  std::vector<int> rank(things.size());
  for (std::size_t i = 0; i < things.size(); ++i) {
    const JSONValue& thing = *things[i];
    const JSONValue* timeTag = thing.find("timeTag");
    if (timeTag && textOf(*timeTag, "kind") == "paused") {
      rank[i] = 3;
    } else if (!seenIDs.empty() && seenIDs.count(thingID(thing))) {
      rank[i] = 0;
    } else if (textOf(thing, "blockerTag") == "needs_decision") {
      rank[i] = 1;
    } else {
      rank[i] = 2;
    }
  }
  std::vector<std::size_t> order(things.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
  return order;
}

std::vector<std::size_t> sortedPositions(const std::vector<const JSONValue*>& things, const JSONValue::Array& justSeen) {
  std::unordered_set<std::string_view> seenIDs;
  if (!justSeen.empty()) {
    const MatterThings firstOpen = firstOpenThingByMatter(things);
    for (const JSONValue& entry : justSeen) {
      const std::string_view matterID = textOf(entry, "matterId");
      if (matterID.empty()) continue;
      if (auto found = firstOpen.find(matterID); found != firstOpen.end()) seenIDs.insert(thingID(*things[found->second]));
    }
  }
  return orderBySeen(things, seenIDs);
}

std::vector<std::string> tagsOf(const std::vector<const JSONValue*>& active) {
  std::vector<std::string> tags;
  std::unordered_set<std::string_view> seen;
  bool untagged = false;
  for (const JSONValue* thing : active) {
    const std::string_view tag = textOf(*thing, "mainTag");
    if (tag.empty()) {
      untagged = true;
    } else if (seen.insert(tag).second) {
      tags.emplace_back(tag);
    }
  }
  if (untagged) tags.emplace_back();
  return tags;
}

// The position of the first matter of each id ("" for those without one),
// built once per day so that what a tap opens is one look-up per id.
using MatterIndex = std::unordered_map<std::string_view, std::size_t>;

MatterIndex indexMatters(const JSONValue& day) {
  const JSONValue::Array& matters = day.list("matters");
  MatterIndex index;
  index.reserve(matters.size());
  for (std::size_t i = 0; i < matters.size(); ++i) index.emplace(textOf(matters[i], "id"), i);
  return index;
}

NativeMatterDayTarget thingTarget(const JSONValue& day, const JSONValue& thing, bool presentationForm,
                                  const MatterIndex& index) {
  const JSONValue::Array& matters = day.list("matters");
  NativeMatterDayTarget target;
  if (!presentationForm) {
    // The thing is one of the day's matters; a copy of one opens the first
    // equal matter.
    if (!matters.empty() && &thing >= matters.data() && &thing < matters.data() + matters.size()) {
      target.matterIndex = static_cast<std::size_t>(&thing - matters.data());
      return target;
    }
    for (std::size_t i = 0; i < matters.size(); ++i) {
      if (matters[i] == thing) {
        target.matterIndex = i;
        return target;
      }
    }
    return target;
  }
  // The first matter in the day's order that any of the ids names.
  for (const JSONValue& matterID : thing.list("matterIds")) {
    const std::string* text = matterID.string();
    if (!text) continue;
    if (auto found = index.find(*text); found != index.end()) {
      if (!target.matterIndex || found->second < *target.matterIndex) target.matterIndex = found->second;
    }
  }
  if (target.matterIndex) return target;
  const JSONValue::Array& cardIDs = thing.list("cardIds");
  if (!cardIDs.empty()) {
    if (const std::string* card = cardIDs.front().string()) target.cardID = *card;
  }
  return target;
}

NativeMatterDayTarget freshTarget(const JSONValue& entry, const MatterIndex& index) {
  NativeMatterDayTarget target;
  if (auto found = index.find(textOf(entry, "matterId")); found != index.end()) {
    target.matterIndex = found->second;
    return target;
  }
  target.cardID = std::string(textOf(entry, "cardId"));
  return target;
}

// --- The title ---

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// Parses "yyyy-MM-dd" as a UTC midnight, the whole text and nothing else.
std::optional<UDate> parseDay(std::string_view text) {
  thread_local std::unique_ptr<icu::SimpleDateFormat> parser = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd"),
                                                        icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::unique_ptr<icu::SimpleDateFormat>();
    made->adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
    made->setLenient(false);
    return made;
  }();
  if (!parser) return std::nullopt;
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::ParsePosition position(0);
  const UDate date = parser->parse(source, position);
  if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
  return date;
}

// The full month, day and weekday in the language's own order, in UTC; one
// formatter per language and thread.
const icu::SimpleDateFormat* titleFormatter(std::string_view language) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> cache;
  if (auto found = cache.find(language); found != cache.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(std::string(language), status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = generator->getBestPattern(u"MMMMdEEEE", status);
  if (U_FAILURE(status)) return nullptr;
  auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  made->adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
  return cache.emplace(std::string(language), std::move(made)).first->second.get();
}

// --- The presentation ---

class DayBuilder {
 public:
  DayBuilder(const JSONValue& day, std::string_view today, bool featured, std::string_view language)
      : day_(day), today_(today), featured_(featured), language_(language) {
    presentationForm_ = nativeDayHasPresentation(day);
    matterIndex_ = indexMatters(day);
    things_ = nativeDayThings(day);
    justSeen_ = &day.list("justSeen");
    ids_.reserve(things_.size());
    tags_.reserve(things_.size());
    open_.reserve(things_.size());
    for (const JSONValue* thing : things_) {
      ids_.push_back(thingID(*thing));
      tags_.push_back(textOf(*thing, "mainTag"));
      open_.push_back(isOpenByStatus(*thing));
    }
    thingKeys_ = occurrenceKeys(ids_);
    std::vector<std::string_view> cards;
    cards.reserve(justSeen_->size());
    for (const JSONValue& entry : *justSeen_) cards.push_back(textOf(entry, "cardId"));
    entryKeys_ = occurrenceKeys(cards);
    finished_.resize(things_.size());
    for (std::size_t i = 0; i < things_.size(); ++i) {
      finished_[i] = presentationForm_ ? !open_[i] : !isNullMember(*things_[i], "completedAt");
    }
    // Entries shown under a row: featured presentation-form days only.
    if (featured_ && presentationForm_) {
      for (std::size_t i = 0; i < things_.size(); ++i) {
        if (!open_[i]) continue;
        for (const JSONValue& matterID : things_[i]->list("matterIds")) {
          if (const std::string* text = matterID.string()) firstOpen_.emplace(*text, i);
        }
      }
      const MatterThings& firstOpen = firstOpen_;
      entryThing_.assign(justSeen_->size(), std::nullopt);
      for (std::size_t j = 0; j < justSeen_->size(); ++j) {
        const std::string_view matterID = textOf((*justSeen_)[j], "matterId");
        if (matterID.empty()) continue;
        if (auto found = firstOpen.find(matterID); found != firstOpen.end()) {
          entryThing_[j] = found->second;
          entriesByThingID_[ids_[found->second]].push_back(j);
        }
      }
    }
  }

  NativeMatterDayPresentation build() {
    NativeMatterDayPresentation result;
    result.logicalDay = day_.text("logicalDay", "");
    result.title = nativeMatterDayTitle(result.logicalDay, today_, language_);
    result.featured = featured_;
    result.presentationForm = presentationForm_;

    std::vector<std::size_t> active;
    std::vector<std::size_t> done;
    for (std::size_t i = 0; i < things_.size(); ++i) (finished_[i] ? done : active).push_back(i);
    std::vector<const JSONValue*> activeThings;
    activeThings.reserve(active.size());
    for (std::size_t i : active) activeThings.push_back(things_[i]);
    const std::vector<std::string> tags = tagsOf(activeThings);

    buildFreshRows(result);
    if (featured_) {
      // Just-seen things lead only on presentation-form days, whose entries
      // were matched to things above.
      std::unordered_set<std::string_view> seenIDs;
      for (const std::optional<std::size_t>& thing : entryThing_) {
        if (thing) seenIDs.insert(ids_[*thing]);
      }
      const std::vector<std::size_t> order = orderBySeen(things_, seenIDs);
      for (const std::string& tag : tags) {
        NativeMatterDaySection section;
        section.tag = tag;
        if (!tag.empty()) {
          section.heading = tag;
          section.headingIsTag = true;
        } else if (tags.size() > 1) {
          section.heading = localized("其他", language_);
        }
        for (std::size_t i : order) {
          if (finished_[i] || tags_[i] != tag) continue;
          section.rows.push_back(row(i, false, ""));
        }
        result.sections.push_back(std::move(section));
      }
      if (!done.empty()) {
        result.hasDone = true;
        result.doneToggleLabel = localized("已经交掉的", language_);
        result.doneNames = doneNames(done);
        if (done.size() > doneNamesShown) result.doneMore = countText(done.size() - doneNamesShown, language_);
        result.doneToggleID = "native-day-done-" + result.logicalDay;
        result.doneRows = compactRows(done);
      }
    } else {
      std::vector<std::size_t> regrouped;
      regrouped.reserve(active.size());
      for (const std::string& tag : tags) {
        for (std::size_t i : active) {
          if (tags_[i] == tag) regrouped.push_back(i);
        }
      }
      result.compactRows = compactRows(regrouped);
      if (!done.empty()) {
        std::string line = localized("交掉的", language_);
        line += " · ";
        line += doneNames(done);
        if (done.size() > doneNamesShown) {
          line += ' ';
          line += countText(done.size() - doneNamesShown, language_);
        }
        result.doneLine = std::move(line);
      }
    }
    return result;
  }

 private:
  void buildFreshRows(NativeMatterDayPresentation& result) {
    for (std::size_t j = 0; j < justSeen_->size(); ++j) {
      if (!entryThing_.empty() && entryThing_[j]) continue;  // shown under its thing
      const JSONValue& entry = (*justSeen_)[j];
      NativeMatterDayRow fresh = rowContent(entry, true, textOf(entry, "mainTag"));
      fresh.accessibilityID = "native-just-seen-" + std::string(textOf(entry, "cardId"));
      fresh.key = entryKeys_[j];
      fresh.opens = freshTarget(entry, matterIndex_);
      result.freshRows.push_back(std::move(fresh));
    }
    if (!result.freshRows.empty()) result.freshHeading = localized("刚看到的", language_);
  }

  NativeMatterDayRow row(std::size_t i, bool compact, std::string_view mainTag) {
    const JSONValue& thing = *things_[i];
    NativeMatterDayRow result = rowContent(thing, compact, mainTag);
    const std::string_view id = ids_[i];
    result.accessibilityID = (presentationForm_ ? "native-day-thing-" : "native-matter-") + std::string(id);
    result.key = thingKeys_[i];
    result.opens = thingTarget(day_, thing, presentationForm_, matterIndex_);
    if (auto found = entriesByThingID_.find(id); found != entriesByThingID_.end()) {
      for (std::size_t j : found->second) {
        const JSONValue& entry = (*justSeen_)[j];
        NativeMatterDaySubRow sub;
        sub.name = entry.text("name", "");
        sub.accessibilityID = "native-just-seen-" + std::string(textOf(entry, "cardId"));
        sub.key = entryKeys_[j];
        sub.opens = freshTarget(entry, matterIndex_);
        result.subRows.push_back(std::move(sub));
      }
    }
    return result;
  }

  // The row's own content, as nativeMatterDayRow decides it, with each
  // chip's text looked up once per day.
  NativeMatterDayRow rowContent(const JSONValue& thing, bool compact, std::string_view mainTag) {
    NativeMatterDayRow result;
    result.compact = compact;
    result.name = thing.text("name", "");
    result.checkpoint = thing.text("checkpoint", "");
    result.checkpointMaxLines = compact ? 1 : 2;
    if (compact) result.tagText = std::string(mainTag);
    if (featured_) {
      const std::string_view tag = textOf(thing, "blockerTag");
      if (!tag.empty()) {
        auto found = chips_.find(tag);
        if (found == chips_.end()) found = chips_.emplace(tag, nativeMatterDayBlocker(thing, language_)).first;
        result.blocker = found->second;
      }
    }
    if (thing.find("timeTag")) result.timeTag = nativeMatterDayTimeTag(thing, language_);
    return result;
  }

  std::vector<NativeMatterDayCompactItem> compactRows(const std::vector<std::size_t>& positions) {
    std::vector<NativeMatterDayCompactItem> items;
    items.reserve(positions.size());
    std::string_view previous;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      const std::string_view tag = tags_[positions[k]];
      const std::string_view runTag = k == 0 || tag != previous ? tag : std::string_view();
      previous = tag;
      NativeMatterDayCompactItem item;
      if (featured_) {
        item.row = row(positions[k], true, runTag);
      } else {
        item.label = std::string(runTag);
        item.row = row(positions[k], true, "");
      }
      items.push_back(std::move(item));
    }
    return items;
  }

  std::string doneNames(const std::vector<std::size_t>& done) const {
    const std::string separator = localized("、", language_);
    std::string names;
    for (std::size_t k = 0; k < done.size() && k < doneNamesShown; ++k) {
      if (k > 0) names += separator;
      names += textOf(*things_[done[k]], "name");
    }
    return names;
  }

  const JSONValue& day_;
  std::string_view today_;
  bool featured_;
  std::string_view language_;
  bool presentationForm_ = false;
  std::vector<const JSONValue*> things_;
  const JSONValue::Array* justSeen_ = nullptr;
  MatterIndex matterIndex_;
  // Featured presentation-form days: the first open thing of each matter.
  MatterThings firstOpen_;
  // Per thing: its id, its main tag and whether its status is not "done",
  // read once.
  std::vector<std::string_view> ids_;
  std::vector<std::string_view> tags_;
  std::vector<char> open_;
  std::vector<std::string> thingKeys_;
  // The chips met so far, by tag: a week repeats five tags many times.
  std::unordered_map<std::string_view, std::optional<NativeMatterDayChip>> chips_;
  std::vector<std::string> entryKeys_;
  std::vector<char> finished_;
  // Per just-seen entry, the position of the thing it sits under (featured
  // presentation-form days; empty otherwise); per thing id, its entries.
  std::vector<std::optional<std::size_t>> entryThing_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> entriesByThingID_;
};

}  // namespace

bool nativeDayHasPresentation(const JSONValue& day) { return !isNullMember(day, "presentation"); }

std::vector<const JSONValue*> nativeDayThings(const JSONValue& day) {
  std::vector<const JSONValue*> things;
  if (const JSONValue* presentation = day.find("presentation"); presentation && !presentation->isNull()) {
    const JSONValue::Array& list = presentation->list("things");
    things.reserve(list.size());
    for (const JSONValue& thing : list) things.push_back(&thing);
    return things;
  }
  const JSONValue::Array& justSeen = day.list("justSeen");
  std::unordered_set<std::string_view> seenMatters;
  seenMatters.reserve(justSeen.size());
  // An entry without a matter id removes every matter without an id.
  for (const JSONValue& entry : justSeen) seenMatters.insert(textOf(entry, "matterId"));
  const JSONValue::Array& matters = day.list("matters");
  things.reserve(matters.size());
  for (const JSONValue& matter : matters) {
    if (!seenMatters.count(textOf(matter, "id"))) things.push_back(&matter);
  }
  return things;
}

bool nativeDayIsEmpty(const JSONValue& day) { return day.list("justSeen").empty() && nativeDayThings(day).empty(); }

std::string nativeDayThingID(const JSONValue& thing) { return std::string(thingID(thing)); }

std::string nativeFreshCardID(const JSONValue& entry) { return entry.text("cardId", ""); }

std::string nativeMatterDayTitle(std::string_view day, std::string_view today) {
  return nativeMatterDayTitle(day, today, NativeLocalization::language());
}

std::string nativeMatterDayTitle(std::string_view day, std::string_view today, std::string_view language) {
  const std::optional<UDate> date = parseDay(day);
  if (!date) return std::string(day);
  const std::optional<UDate> todayDate = parseDay(today);
  if (!todayDate) return std::string(day);
  const icu::SimpleDateFormat* format = titleFormatter(language);
  if (!format) return std::string(day);
  std::string title;
  if (std::trunc((*todayDate - *date) / 1000 / 86400) == 1) {
    title = localized("昨天", language);
    title += " · ";
  }
  icu::UnicodeString text;
  format->format(*date, text);
  title += utf8(text);
  return title;
}

std::vector<const JSONValue*> nativeSortedMatterDayThings(const std::vector<const JSONValue*>& things,
                                                          const JSONValue::Array& justSeen) {
  std::vector<const JSONValue*> sorted;
  sorted.reserve(things.size());
  for (std::size_t i : sortedPositions(things, justSeen)) sorted.push_back(things[i]);
  return sorted;
}

std::vector<std::string> nativeMatterDayTags(const std::vector<const JSONValue*>& active) { return tagsOf(active); }

NativeMatterDayTarget nativeMatterDayDetail(const JSONValue& day, const JSONValue& thing) {
  return thingTarget(day, thing, nativeDayHasPresentation(day), indexMatters(day));
}

NativeMatterDayTarget nativeMatterDayFreshDetail(const JSONValue& day, const JSONValue& entry) {
  return freshTarget(entry, indexMatters(day));
}

NativeMatterDayPresentation nativeMatterDayPresentation(const JSONValue& day, std::string_view today, bool featured,
                                                        std::string_view language) {
  return DayBuilder(day, today, featured, language).build();
}

std::string nativeMatterDayDoneToggleValue(bool expanded, std::string_view language) {
  return localized(expanded ? "已展开" : "已收起", language);
}

}  // namespace kw
