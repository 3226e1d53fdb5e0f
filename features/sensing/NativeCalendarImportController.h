#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/session/CalendarSnapshotEvent.h"
#include "platform/CalendarStore.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"

namespace kw {

// Keeps the backend's copy of the user's near-term schedule in step with
// the calendars the user chose: every pass reads the events from two hours
// back to eight days ahead, reduces each to a hashed, redacted snapshot
// event and uploads the whole list, which replaces the backend's copy.
// Passes run on start, when switched on, when a calendar is included or
// excluded, on every change of the calendars and every 900 seconds.
// Switching off, or losing access, uploads an empty snapshot; until one
// gets through, the saved "clearPending" makes the next start send it
// again. Lives on the main executor; make it with std::make_shared.
class NativeCalendarImportController final : public NativeCalendarImport {
 public:
  using Upload = std::function<Task<void>(std::vector<CalendarSnapshotEvent>)>;
  using Now = std::function<CalendarTime()>;

  // Catalog keys of the pane's notices and of the default event title.
  static constexpr const char* accessOffNotice = "日历权限没有打开，Brannock 先不看。";
  static constexpr const char* syncPendingNotice = "日历同步暂未完成，会再试一次。";
  static constexpr const char* defaultTitleKey = "日历事件";

  static constexpr std::chrono::seconds refreshInterval{900};
  static constexpr std::chrono::seconds lookBack{7200};
  static constexpr std::chrono::seconds lookAhead{691200};
  static constexpr std::size_t maxTitleScalars = 120;

  // Loads the preferences file (a missing or unusable one leaves the
  // import off with nothing chosen).
  NativeCalendarImportController(Executor& main, std::shared_ptr<platform::CalendarStore> store,
                                 std::filesystem::path preferences, Now now, Upload upload);
  ~NativeCalendarImportController() override;

  bool enabled() const override { return enabled_; }
  std::vector<NativeCalendarChoice> calendars() const override { return calendars_; }
  std::set<std::string> included() const override { return included_; }
  std::optional<std::string> notice() const override { return notice_; }
  bool clearPending() const { return clearPending_; }

  Task<void> start() override;
  Task<void> setEnabled(bool enabled) override;
  Task<void> selectCalendar(std::string id, bool included) override;
  // One snapshot pass.
  Task<void> refresh();
  void stop() override;

  // One snapshot event per event, in order: duplicates (same identifier
  // and start) dropped, titles redacted, trimmed, defaulted and cut, times
  // in whole milliseconds rounded down. Throws when a title cannot be
  // redacted.
  static std::vector<CalendarSnapshotEvent> snapshot(const std::vector<NativeCalendarEvent>& events);

 private:
  void observe();
  void stopObserving();
  Task<void> denied();
  void save();
  Task<void> send(std::vector<CalendarSnapshotEvent> events);
  Task<bool> requestAccess();
  Task<void> upload(TaskHandle<void> previous, std::vector<CalendarSnapshotEvent> events, LivenessToken alive);
  void changed();

  Executor& main_;
  std::shared_ptr<platform::CalendarStore> store_;
  std::filesystem::path preferences_;
  Now now_;
  Upload upload_;

  bool enabled_ = false;
  std::vector<NativeCalendarChoice> calendars_;
  std::set<std::string> included_;
  std::optional<std::string> notice_;
  TaskHandle<void> timer_;
  bool observing_ = false;
  TaskHandle<void> uploadTask_;
  std::uint64_t revision_ = 0;
  bool stopped_ = false;
  bool clearPending_ = false;
  std::optional<std::set<std::string>> legacyExcluded_;
  Liveness life_;
};

}  // namespace kw
