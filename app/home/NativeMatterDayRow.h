#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/design/BrannockTokens.h"
#include "store/navigation/NativeWorkbenchDetail.h"
#include "support/json/JSONValue.h"

namespace kw {

// The chip that says what a thing waits for.
struct NativeMatterDayChip {
  // "matterDay.blocker." followed by the tag.
  std::string key;
  // The key's text in the interface language.
  std::string text;
  // The colour pair: text on a capsule filled with `fill` (its alpha holds
  // the fill's opacity).
  BrannockColor textColor;
  BrannockColor fill;

  friend bool operator==(const NativeMatterDayChip&, const NativeMatterDayChip&) = default;
};

// What a tap opens, as a position in the day rather than a copy of the
// matter, so that drawing a day copies no matter: the matter at
// `matterIndex` of the day's "matters" when set, else the record page of
// `cardID`. `nativeMatterDayOpen` turns it into the detail page.
struct NativeMatterDayTarget {
  std::optional<std::size_t> matterIndex;
  std::string cardID;

  friend bool operator==(const NativeMatterDayTarget&, const NativeMatterDayTarget&) = default;
};

// The detail page a target of `day` opens.
NativeWorkbenchDetail nativeMatterDayOpen(const JSONValue& day, const NativeMatterDayTarget& target);

// A just-seen entry shown under the row of the open thing that holds its
// matter: a teal dot and the entry's name.
struct NativeMatterDaySubRow {
  std::string name;
  // "native-just-seen-" followed by the entry's card id.
  std::string accessibilityID;
  // The entry's card id, with "#2", "#3"... for a repeat within the day, so
  // that a list keyed by it never meets a duplicate.
  std::string key;
  NativeMatterDayTarget opens;

  friend bool operator==(const NativeMatterDaySubRow&, const NativeMatterDaySubRow&) = default;
};

// What one row of a day shows: a thing, a plain-form matter or a just-seen
// entry, in the compact or the roomy form. The view lays it out; every
// decision is made here.
struct NativeMatterDayRow {
  bool compact = false;
  std::string name;
  // Empty: no second line.
  std::string checkpoint;
  // The checkpoint's line limit: 1 compact, 2 roomy; truncated at the tail.
  int checkpointMaxLines = 2;
  // The tag text before the name; only ever set in the compact form.
  std::string tagText;
  // Shown only where blockers show (the featured day).
  std::optional<NativeMatterDayChip> blocker;
  // "From yesterday" or "On hold for N days"; empty for none.
  std::string timeTag;

  // Set by the day presentation: the row's identifier, its key in the
  // view's list (the thing id, with an occurrence suffix for repeats), the
  // just-seen entries under it, and what a tap anywhere in it opens.
  std::string accessibilityID;
  std::string key;
  std::vector<NativeMatterDaySubRow> subRows;
  NativeMatterDayTarget opens;

  friend bool operator==(const NativeMatterDayRow&, const NativeMatterDayRow&) = default;
};

// The blocker chip of a "blockerTag" member: none unless it is a non-empty
// text. The five known tags have their own colours; any other tag takes the
// quiet pair and the catalog's text for its key (the key itself when the
// catalog lacks it).
std::optional<NativeMatterDayChip> nativeMatterDayBlocker(const JSONValue& thing, std::string_view language);

// The time tag of a thing: "continued" gives the from-yesterday text,
// whatever else the tag holds; "paused" with a numeric "days" gives the
// on-hold text with the days truncated to an integer; anything else, and a
// "days" beyond the 64-bit range, gives the empty text.
std::string nativeMatterDayTimeTag(const JSONValue& thing, std::string_view language);

// The row's content decisions for one thing. `mainTag` shows only in the
// compact form; the chip only with `showsBlocker`. The presentation fills
// in identifier, key, sub-rows and target.
NativeMatterDayRow nativeMatterDayRow(const JSONValue& thing, bool compact, std::string_view mainTag,
                                      bool showsBlocker, std::string_view language);

}  // namespace kw
