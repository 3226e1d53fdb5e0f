#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/home/NativeMatterDayPresentation.h"
#include "app/home/NativeRecordingEmptyState.h"
#include "store/NativeHomeStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// One entry of the home page's day list, in the order of `days()`.
struct NativeHomeDayEntry {
  enum class Kind {
    // A `NativeMatterDayPresentation` of the day.
    presentation,
    // The first day, empty: "Nothing new yet today".
    nothingToday,
    // A later empty day: nothing is drawn.
    blank,
  };
  Kind kind = Kind::blank;
  // The index into `days()`.
  std::size_t index = 0;
  // The day's logical day, with "#2", "#3"... for a repeat, so that a list
  // keyed by it never meets a duplicate.
  std::string key;
  bool featured = false;

  friend bool operator==(const NativeHomeDayEntry&, const NativeHomeDayEntry&) = default;
};

// The home page's state and rules, without a window: the days loaded so
// far with the cursor of the next older page, the character's latest line,
// the load flags, the read guards, and the triggers that load or reset
// (visibility, the store's activity, playback and data-source counters, the
// 30 s timer while visible).
//
// Store changes are read one turn of the main executor after the store
// announces them; changes made within one turn are handled together, in the
// order of the page's trigger table. `onChanged` observers hear of every
// change of anything published here. Main executor only.
class NativeHomeModel {
 public:
  // Subscribes to the store, starts the 30 s timer and handles the first
  // visibility as the page's first appearance (on the next turn).
  NativeHomeModel(NativeHomeStore& store, Executor& main);
  ~NativeHomeModel();
  NativeHomeModel(const NativeHomeModel&) = delete;
  NativeHomeModel& operator=(const NativeHomeModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // --- State ---
  // The day objects of the pages loaded so far, newest first.
  const std::vector<JSONValue>& days() const noexcept { return days_; }
  // Grows with every change of `days()`.
  std::uint64_t daysRevision() const noexcept { return daysRevision_; }
  // The next older page's cursor; null: none.
  const JSONValue& nextCursor() const noexcept { return nextCursor_; }
  // The last answer of "character.speech"; null: no line.
  const JSONValue& latest() const noexcept { return latest_; }
  bool loading() const noexcept { return loading_; }
  bool failed() const noexcept { return failed_; }
  bool loaded() const noexcept { return loaded_; }

  // --- What the page shows ---
  // Connected, the workbench window on screen, the home tab showing and no
  // detail page over it.
  bool visible() const;
  // The logical day of the first day (or "").
  std::string today() const;
  // The first day with things or just-seen entries; none when no day has.
  std::optional<std::string> featuredDay() const;
  // The latest-line bubble: shown while `latest()` is not null; its text is
  // the line's main part (the aside dropped).
  bool showsBubble() const { return !latest_.isNull(); }
  const std::string& bubbleText() const noexcept { return bubbleText_; }
  // The mood of the avatar beside the bubble, with the user's presence and
  // the folder of the mood heads.
  std::string mood() const;
  bool userAway() const { return reading_.userAway; }
  std::filesystem::path presentationRoot() const { return store_.homePresentationRoot(); }
  bool showsLoadingRow() const { return loading_ && !loaded_; }
  bool showsFailureRow() const { return failed_; }
  // The analysis notice's message while the activity analysis fails.
  std::optional<std::string> analysisNotice() const;
  // The empty state instead of the day list.
  bool showsEmptyState() const;
  // Automatic recording is on ("debug"."activitySamplingEnabled").
  bool recording() const;
  NativeRecordingEmptyState emptyState(std::string_view language) const;
  // The day list, one entry per day.
  std::vector<NativeHomeDayEntry> dayEntries() const;
  NativeMatterDayPresentation dayPresentation(const NativeHomeDayEntry& entry, std::string_view language) const;
  // The "Earlier" button: shown while an older page exists, disabled and
  // titled "Loading…" while a load runs.
  bool showsEarlier() const { return !nextCursor_.isNull(); }
  bool earlierEnabled() const { return !loading_; }
  std::string earlierTitle(std::string_view language) const;
  // What a performance run records of the page "todo":
  // {"matterNames", "loading", "failed"}.
  JSONValue performanceContents() const;

  // --- Actions ---
  void retry();
  void loadEarlier();
  // The Reply button: shows the chat and asks it to focus its composer.
  void reply();
  // The empty state's button: the settings window on the recording row.
  void enableRecording();
  // A tap on a thing or a just-seen entry of the day listed under `dayKey`
  // (a `NativeHomeDayEntry` key): pushes its detail page. Nothing when no
  // day has that key any longer.
  void open(std::string_view dayKey, const NativeMatterDayTarget& target);

  // --- Loads, callable on their own ---
  // The first page of days (`older` false, superseding a running load) or
  // the next older page.
  Task<void> load(bool older);
  Task<void> loadLatest();

 private:
  void storeWillChange();
  void sync(bool first);
  void reloadAll();
  Task<void> loadAll();
  void invalidateReads();
  void setDays(std::vector<JSONValue> days);
  void setLatest(JSONValue latest);
  void changed();

  NativeHomeStore& store_;
  Executor& main_;
  NativeHomeReading reading_;
  bool syncPosted_ = false;

  std::vector<JSONValue> days_;
  std::uint64_t daysRevision_ = 0;
  JSONValue nextCursor_;
  JSONValue latest_;
  std::string bubbleText_;
  bool loading_ = false;
  bool failed_ = false;
  bool loaded_ = false;
  // The read tokens of the day load and of the latest-line load.
  std::uint64_t readID_ = 0;
  std::uint64_t latestReadID_ = 0;

  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  TaskHandle<void> timer_;
  Liveness liveness_;
};

}  // namespace kw
