#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chatpage/NativeChatTimeline.h"
#include "store/NativeChatPageStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The change texts of one change item, for "bond", "x" and "y" in turn: the
// difference of the truncated "next" and "previous" values, when it is not
// 0, as "<label> <sign><magnitude>". A fall of the bond has the minus sign
// U+2212; x and y carry their direction in the label and always "+".
std::vector<std::string> nativeRelationshipDeltas(const JSONValue& item);

// A change's day (the interface language's "MMMd") and part of day in the
// calendar's zone. A time that is not finite counts as 0.
std::string nativeRelationshipPeriod(double milliseconds, const NativeChatCalendar& calendar);

// A change item's identity: its "id" string, else "".
std::string relationshipItemID(const JSONValue& item);

// A change row's spoken label: the mood's name, the period and the change
// texts, joined by " · ".
std::string nativeRelationshipChangeLabel(const JSONValue& item, const NativeChatCalendar& calendar);

// The character object's relationship state: its "state" member when that
// is an object with members, else the character object itself.
JSONValue nativeRelationshipState(const JSONValue& character);
// The sheet's title: the stage label, a space and the bond.
std::string nativeRelationshipTitle(const JSONValue& character);

// The relationship sheet's list of changes and its curve, without a window:
// the pages of "character.relationship" read while the sheet is shown, the
// cursor of the next older page, and the loading, loaded and failed flags.
//
// While shown, a reset task keyed by the store's data generation empties the
// lists and reads the first page; a change of the generation cancels it and
// runs a new one. A reset takes over from a read in flight: that read is
// made stale (its result and its error are dropped without a record) and the
// reset's own read starts at once, so the sheet never stays empty.
//
// A failed read sets `failed` and writes one failure record
// ("relationship.load_failed", stage "first_page" or "older_page") to the
// store's runtime log; a stale one writes nothing.
//
// One object serves every presentation: `close()` cancels the reset task,
// makes every read in flight stale and empties everything. Main executor
// only; the store outlives it.
class NativeRelationshipSheetModel {
 public:
  NativeRelationshipSheetModel(NativeChatPageStore& store, Executor& main);
  ~NativeRelationshipSheetModel();
  NativeRelationshipSheetModel(const NativeRelationshipSheetModel&) = delete;
  NativeRelationshipSheetModel& operator=(const NativeRelationshipSheetModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  const std::vector<JSONValue>& history() const noexcept { return history_; }
  const JSONValue::Array& curve() const noexcept { return curve_; }
  const std::optional<std::string>& nextCursor() const noexcept { return nextCursor_; }
  bool loading() const noexcept { return loading_; }
  bool loaded() const noexcept { return loaded_; }
  bool failed() const noexcept { return failed_; }
  bool shown() const noexcept { return shown_; }
  // "还没有变化": loaded, nothing listed, no older page.
  bool showsEmpty() const { return loaded_ && history_.empty() && !nextCursor_; }

  // The sheet came on screen: starts the reset task and follows the data
  // generation until `close()`.
  void appear();
  // The sheet went away.
  void close();
  // "更早" and "重试": reads in tasks of their own, which closing the sheet
  // does not cancel (their results are dropped all the same).
  void earlier();
  void retry();

  // One read: the first page, or the page before the cursor. Does nothing
  // while a read runs, or for an older page without a cursor. Main executor.
  Task<void> load(bool older);

 private:
  void startReset();
  Task<void> reset();
  void storeWillChange();
  void changed();

  NativeChatPageStore& store_;
  Executor& main_;
  std::vector<JSONValue> history_;
  JSONValue::Array curve_;
  std::optional<std::string> nextCursor_;
  bool loading_ = false;
  bool loaded_ = false;
  bool failed_ = false;
  bool shown_ = false;
  // Raised by a reset's take-over and by closing: a read that started under
  // an older value is stale.
  std::uint64_t readToken_ = 0;
  std::int64_t resetGeneration_ = 0;
  bool syncPosted_ = false;
  TaskHandle<void> resetTask_;
  ObserverSubscription storeSubscription_;
  ObserverList<std::function<void()>> changed_;
  Liveness liveness_;
};

}  // namespace kw
