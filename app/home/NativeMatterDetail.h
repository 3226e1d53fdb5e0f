#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/NativeDetailStore.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The display name of a matter line: "未归类记录" in `language` for the line
// that collects records without a matter ("id" "unclassified"), else its
// "name" (empty when missing).
std::string nativeMatterName(const JSONValue& line, std::string_view language);
// The same in the current interface language.
std::string nativeMatterName(const JSONValue& line);

// The distinct card ids of `records` in array order: empty ids and repeats
// are left out, the first occurrence keeps its place.
std::vector<std::string> nativeMatterCardIDs(const JSONValue::Array& records);

// What tells a record row apart: "cardId:startAt:endAt", the two times
// written as doubles ("1714550400000.0"; missing or not a number: "0.0").
std::string nativeMatterRecordIdentity(const JSONValue& record);

// One record row of a matter page.
struct NativeMatterRecordRow {
  // The row's identity, with "#2", "#3"... added to a repeat of an identity
  // already listed, so a list keyed by it shows every record.
  std::string key;
  // The record's index in the matter's "records" array.
  std::size_t index = 0;
  std::string cardID;
  std::string title;
  // The date of "startAt" (milliseconds; missing counts as the instant 0):
  // abbreviated month and day in the interface language, local time zone.
  std::string date;
  // Clock of "startAt", " – ", clock of "endAt"; a missing time is empty
  // and the separator stays.
  std::string timeRange;
  // "native-matter-record-" and the card id.
  std::string accessibilityID;

  friend bool operator==(const NativeMatterRecordRow&, const NativeMatterRecordRow&) = default;
};

// The records of a matter line as its page lists them: newest "startAt"
// first, a stable sort, so equal times keep their order in the array.
std::vector<NativeMatterRecordRow> nativeMatterRecordRows(const JSONValue& line, std::string_view language);

// The chat reference that asks the character about a whole matter.
struct NativeMatterAsk {
  std::string title;
  // Every record's title in array order (not the listed order), one per
  // line, cut to its first 6000 characters with nothing appended.
  std::string summary;
  std::vector<std::string> sourceIDs;

  friend bool operator==(const NativeMatterAsk&, const NativeMatterAsk&) = default;
};
NativeMatterAsk nativeMatterAsk(const JSONValue& line, std::string_view language);

// A matter's detail page, without a window: the matter object it was opened
// with (never reloaded: the page shows the matter as it was when opened),
// the rows, and the two actions that go through the store. The ask button
// and the rows are inert while a detail page is busy; `onChanged` observers
// hear when that flips. Main executor only.
class NativeMatterDetailModel {
 public:
  NativeMatterDetailModel(NativeDetailStore& store, JSONValue initialLine);
  NativeMatterDetailModel(const NativeMatterDetailModel&) = delete;
  NativeMatterDetailModel& operator=(const NativeMatterDetailModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  const JSONValue& line() const noexcept { return line_; }
  // The page's identity in the detail stack: the matter's "id" text.
  std::string identity() const { return line_.text("id", ""); }
  std::string name(std::string_view language) const { return nativeMatterName(line_, language); }
  std::vector<NativeMatterRecordRow> rows(std::string_view language) const {
    return nativeMatterRecordRows(line_, language);
  }
  // The ask button is enabled while no detail page is busy.
  bool askEnabled() const;

  // Pushes the record page of the record at `index` of the matter's
  // "records" array (the navigation ignores it while busy).
  void openRecord(std::size_t index);
  // Attaches the whole matter to the next chat message.
  void ask();

 private:
  NativeDetailStore& store_;
  JSONValue line_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription busySubscription_;
};

}  // namespace kw
