#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/CalendarStore.h"

namespace kw::platform {

// The user's calendars as iCalendar files the user chose: each chosen file,
// or folder of .ics files, is one calendar. The choice is kept across
// launches through `loadSources` and `saveSources`. Files are read and
// parsed on a worker when chosen and whenever they change, and the reads
// answer from the parsed copy. Changes are seen with inotify on the
// sources' folders (editors save by renaming a new file over the old one);
// a burst of them within half a second is one change.
class IcsCalendarStore final : public CalendarStore {
 public:
  using Paths = std::vector<std::filesystem::path>;

  // How the store reaches the program: its main thread (now and later),
  // a worker for blocking work, the user's choice of files and folders
  // (none: the user cancelled), and where the choice is kept.
  struct Environment {
    std::function<void(std::function<void()>)> post;
    std::function<void(std::chrono::milliseconds, std::function<void()>)> postAfter;
    std::function<void(std::function<void()>)> runOnWorker;
    std::function<void(std::function<void(Paths)>)> choose;
    // Both run on the worker; save throws when the choice cannot be kept.
    std::function<Paths()> loadSources;
    std::function<void(const Paths&)> saveSources;
  };

  // Files larger than this are not read.
  static constexpr std::size_t maxFileBytes = 16 << 20;
  // The quiet time that ends a burst of changes.
  static constexpr std::chrono::milliseconds settleTime{500};

  explicit IcsCalendarStore(Environment environment);
  ~IcsCalendarStore() override;

  void prepare(std::function<void()> done) override;
  bool hasFullAccess() const override;
  void requestFullAccess(AccessAnswer answer) override;
  std::vector<NativeCalendarChoice> calendars() const override;
  std::vector<NativeCalendarEvent> events(CalendarTime from, CalendarTime to,
                                          const std::set<std::string>& calendarIds) const override;
  void setChangeObserver(std::function<void()> observer) override;

  // Stops at this many events that end after they start: more are refused
  // downstream anyway, and the cap keeps a rule repeating every second
  // from holding the main thread.
  static constexpr std::size_t eventLimit = 2001;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kw::platform
