#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/home/NativeMatterDayRow.h"
#include "store/navigation/NativeWorkbenchDetail.h"
#include "support/json/JSONValue.h"

namespace kw {

// One logical day of the "matters.days" result as the home page draws it.
// Every member of a day is read leniently: a missing or mistyped member
// reads as the empty text, the empty list or null.
//
// A day comes in one of two forms. With a "presentation" member that is not
// null, its things are "presentation"."things" and a thing is finished when
// its "status" is "done". Without, its things are its "matters" less those
// that a just-seen entry names, and a matter is finished when its
// "completedAt" is not null.

// The things of a day, in the order of the JSON, as pointers into `day`
// (valid while `day` lives unchanged).
std::vector<const JSONValue*> nativeDayThings(const JSONValue& day);
// Whether the day's things come from its "presentation" member.
bool nativeDayHasPresentation(const JSONValue& day);
// Nothing to show: no things and no just-seen entries.
bool nativeDayIsEmpty(const JSONValue& day);
// A thing's id: its "key" when non-empty, else its "id" (possibly empty).
std::string nativeDayThingID(const JSONValue& thing);
// A just-seen entry's id: its "cardId".
std::string nativeFreshCardID(const JSONValue& entry);

// The title of a day: the date with full month, day of month and full
// weekday in the interface language (UTC), after "Yesterday · " when `day`
// is exactly the day before `today`. A day or today that is not a
// "yyyy-MM-dd" date gives `day` unchanged.
std::string nativeMatterDayTitle(std::string_view day, std::string_view today, std::string_view language);
std::string nativeMatterDayTitle(std::string_view day, std::string_view today);

// The featured card's order: just seen first (an entry counts for the
// first open thing that holds its matter), then things that need a
// decision, then the rest, then paused things (a paused thing sorts last
// even when just seen); equal ranks keep their order.
std::vector<const JSONValue*> nativeSortedMatterDayThings(const std::vector<const JSONValue*>& things,
                                                          const JSONValue::Array& justSeen);

// The distinct non-empty main tags of the open things in order of first
// appearance, then "" when any open thing has none.
std::vector<std::string> nativeMatterDayTags(const std::vector<const JSONValue*>& active);

// What a tap on a thing opens (see nativeMatterDayOpen): the plain form opens the matter itself; the
// presentation form the first matter of the day (in "matters" order) whose
// id is among the thing's "matterIds", else the record of its first card id
// (empty when it has none).
NativeMatterDayTarget nativeMatterDayDetail(const JSONValue& day, const JSONValue& thing);
// What a tap on a just-seen entry opens: the first matter whose id equals
// the entry's "matterId" (both as text), else the record of its "cardId".
NativeMatterDayTarget nativeMatterDayFreshDetail(const JSONValue& day, const JSONValue& entry);

// One section of the featured day's card: the open things of one main tag.
struct NativeMatterDaySection {
  std::string tag;
  // "" for no heading (the untagged section when it is the only one).
  std::string heading;
  // The heading is the tag (drawn in the action colour) rather than the
  // word for "other" (drawn in the secondary colour).
  bool headingIsTag = false;
  // Roomy rows, with their just-seen sub-rows.
  std::vector<NativeMatterDayRow> rows;

  friend bool operator==(const NativeMatterDaySection&, const NativeMatterDaySection&) = default;
};

// One element of a compact list: a tag label line before the row when
// `label` is not empty (days that are not featured), then the row.
struct NativeMatterDayCompactItem {
  std::string label;
  NativeMatterDayRow row;

  friend bool operator==(const NativeMatterDayCompactItem&, const NativeMatterDayCompactItem&) = default;
};

// Everything one day's view shows, decided in one pass over the day.
struct NativeMatterDayPresentation {
  std::string logicalDay;
  std::string title;
  bool featured = false;
  bool presentationForm = false;

  // The just-seen entries shown on their own, under `freshHeading`; empty:
  // no fresh block.
  std::string freshHeading;
  std::vector<NativeMatterDayRow> freshRows;

  // Featured day: the tag card (empty: no card), then the done toggle
  // (when `hasDone`) and, while expanded, `doneRows`.
  std::vector<NativeMatterDaySection> sections;
  bool hasDone = false;
  // The toggle's label, the names of the first four finished things joined
  // by the list separator, and "and N more" from five on (else empty).
  std::string doneToggleLabel;
  std::string doneNames;
  std::string doneMore;
  // "native-day-done-" followed by the logical day.
  std::string doneToggleID;
  std::vector<NativeMatterDayCompactItem> doneRows;

  // Day not featured: the open things regrouped by tag, then the done line
  // (empty: none): "Done · a, b, c, d and N more".
  std::vector<NativeMatterDayCompactItem> compactRows;
  std::string doneLine;

  friend bool operator==(const NativeMatterDayPresentation&, const NativeMatterDayPresentation&) = default;
};

// The presentation of `day` against `today` (the page's first day) in the
// given interface language. Pure; cheap enough to run at every redraw.
NativeMatterDayPresentation nativeMatterDayPresentation(const JSONValue& day, std::string_view today, bool featured,
                                                        std::string_view language);

// The done toggle's accessibility value: "Expanded" or "Collapsed".
std::string nativeMatterDayDoneToggleValue(bool expanded, std::string_view language);

}  // namespace kw
