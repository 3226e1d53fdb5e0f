#include "platform/linux/IcsCalendarStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/linux/IcsCalendar.h"

namespace kw::platform {

namespace {

using Paths = IcsCalendarStore::Paths;

// One chosen file or folder as last read.
struct Source {
  std::string id;
  std::string title;
  std::optional<std::string> colorHex;
  bool readable = false;
  std::vector<std::shared_ptr<const IcsCalendar>> files;
};

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens without following a final link and without blocking on a FIFO.
int openPlain(int folder, const char* name) {
  return ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// The whole of a regular file of at most maxFileBytes, or none.
std::optional<std::string> readRegular(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > IcsCalendarStore::maxFileBytes) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // The file may have grown since it was measured.
    if (bytes.size() > IcsCalendarStore::maxFileBytes) return std::nullopt;
  }
  return bytes;
}

bool isCalendarName(const std::string& name) { return name.size() > 4 && name.ends_with(".ics") && name[0] != '.'; }

// Reads one chosen source; runs on a worker.
Source readSource(const std::filesystem::path& path) {
  Source source;
  source.id = path.string();
  source.title = path.filename().string();
  Descriptor fd(openPlain(AT_FDCWD, path.c_str()));
  if (fd.get() < 0) return source;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return source;
  if (S_ISREG(info.st_mode)) {
    const std::optional<std::string> text = readRegular(fd.get());
    if (!text) return source;
    source.files.push_back(IcsCalendar::parse(*text));
  } else if (S_ISDIR(info.st_mode)) {
    DIR* folder = ::fdopendir(fd.get());
    if (!folder) return source;
    fd.release();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
      if (isCalendarName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      Descriptor file(openPlain(::dirfd(folder), name.c_str()));
      if (file.get() < 0) continue;
      // One unreadable file does not hide the rest of the folder.
      if (const std::optional<std::string> text = readRegular(file.get())) {
        source.files.push_back(IcsCalendar::parse(*text));
      }
    }
    ::closedir(folder);
  } else {
    return source;
  }
  source.readable = true;
  for (const auto& file : source.files) {
    if (file->name()) {
      source.title = *file->name();
      break;
    }
  }
  for (const auto& file : source.files) {
    if (file->colorHex()) {
      source.colorHex = file->colorHex();
      break;
    }
  }
  return source;
}

std::vector<Source> readSources(const Paths& paths) {
  std::vector<Source> sources;
  for (const auto& path : paths) sources.push_back(readSource(path));
  return sources;
}

// The inotify watches on the sources' folders, read by a thread of their
// own that calls `changed` (on that thread) for each event that concerns a
// source.
class Watcher {
 public:
  explicit Watcher(std::function<void()> changed) : changed_(std::move(changed)) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ >= 0 && wake_ >= 0) thread_ = std::thread([this] { run(); });
  }
  ~Watcher() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
      thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
  }

  // Replaces the watches with those of `paths`.
  void watch(const Paths& paths) {
    if (inotify_ < 0) return;
    std::lock_guard lock(mutex_);
    for (const auto& [wd, targets] : targets_) ::inotify_rm_watch(inotify_, wd);
    targets_.clear();
    constexpr std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    for (const auto& path : paths) {
      // The parent sees the source itself replaced, renamed or deleted.
      const int parent = ::inotify_add_watch(inotify_, path.parent_path().c_str(), mask);
      if (parent >= 0) targets_[parent].push_back({path.filename().string(), false});
      std::error_code error;
      if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
        const int inside = ::inotify_add_watch(inotify_, path.c_str(), mask | IN_ONLYDIR);
        if (inside >= 0) targets_[inside].push_back({{}, true});
      }
    }
  }

 private:
  struct Target {
    std::string name;  // the source's name in a watched parent
    bool folder;       // a watched source folder: its .ics files count
  };

  void run() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
      if (got <= 0) continue;
      bool relevant = false;
      {
        std::lock_guard lock(mutex_);
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          const std::string name = event->len ? std::string(event->name) : std::string();
          auto found = targets_.find(event->wd);
          if (found == targets_.end()) continue;
          for (const Target& target : found->second) {
            if (target.folder ? (name.empty() || isCalendarName(name)) : name == target.name) relevant = true;
          }
        }
      }
      if (relevant) changed_();
    }
  }

  std::function<void()> changed_;
  int inotify_ = -1;
  int wake_ = -1;
  std::mutex mutex_;
  std::map<int, std::vector<Target>> targets_;
  std::thread thread_;
};

}  // namespace

struct IcsCalendarStore::State : std::enable_shared_from_this<State> {
  Environment environment;
  Paths chosen;
  std::vector<Source> sources;
  std::function<void()> observer;
  std::uint64_t burst = 0;
  std::uint64_t generation = 0;
  std::unique_ptr<Watcher> watcher;

  // Reads `paths` on a worker, then, on the main thread, makes them the
  // current sources and calls `after` (also when a newer read overtook it).
  void read(Paths paths, std::function<void()> after) {
    const std::uint64_t current = ++generation;
    std::weak_ptr<State> weak = weak_from_this();
    auto post = environment.post;
    environment.runOnWorker([weak, current, paths = std::move(paths), after = std::move(after), post]() mutable {
      auto read = std::make_shared<std::vector<Source>>(readSources(paths));
      post([weak, current, paths = std::move(paths), read, after = std::move(after)] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        if (current == state->generation) {
          state->chosen = paths;
          state->sources = std::move(*read);
          if (state->watcher) state->watcher->watch(state->chosen);
        }
        if (after) after();
      });
    });
  }

  // One event of the watcher, on the main thread: the sources are read
  // again once the burst it belongs to has settled.
  void changed() {
    const std::uint64_t mine = ++burst;
    std::weak_ptr<State> weak = weak_from_this();
    environment.postAfter(settleTime, [weak, mine] {
      const std::shared_ptr<State> state = weak.lock();
      if (!state || mine != state->burst) return;
      std::weak_ptr<State> again = state;
      state->read(state->chosen, [again] {
        const std::shared_ptr<State> owner = again.lock();
        if (owner && owner->observer) {
          const auto notify = owner->observer;
          notify();
        }
      });
    });
  }
};

IcsCalendarStore::IcsCalendarStore(Environment environment) : state_(std::make_shared<State>()) {
  state_->environment = std::move(environment);
  std::weak_ptr<State> weak = state_;
  auto post = state_->environment.post;
  state_->watcher = std::make_unique<Watcher>([weak, post] {
    post([weak] {
      if (const std::shared_ptr<State> state = weak.lock()) state->changed();
    });
  });
}

IcsCalendarStore::~IcsCalendarStore() = default;

void IcsCalendarStore::prepare(std::function<void()> done) {
  std::weak_ptr<State> weak = state_;
  auto load = state_->environment.loadSources;
  auto post = state_->environment.post;
  state_->environment.runOnWorker([weak, load, post, done = std::move(done)]() mutable {
    Paths paths;
    try {
      if (load) paths = load();
    } catch (...) {
      // An unreadable choice reads as none made: access is asked again.
      paths.clear();
    }
    post([weak, paths = std::move(paths), done = std::move(done)]() mutable {
      const std::shared_ptr<State> state = weak.lock();
      if (!state) return;
      state->read(std::move(paths), std::move(done));
    });
  });
}

bool IcsCalendarStore::hasFullAccess() const {
  if (state_->sources.empty()) return false;
  return std::all_of(state_->sources.begin(), state_->sources.end(), [](const Source& s) { return s.readable; });
}

void IcsCalendarStore::requestFullAccess(AccessAnswer answer) {
  std::weak_ptr<State> weak = state_;
  state_->environment.choose([weak, answer = std::move(answer)](Paths picked) mutable {
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    if (picked.empty()) {
      answer(false, nullptr);
      return;
    }
    auto save = state->environment.saveSources;
    auto post = state->environment.post;
    state->environment.runOnWorker([weak, picked = std::move(picked), save, post, answer = std::move(answer)]() mutable {
      // Kept by their real names, so that an id stays the same however
      // the file was reached.
      Paths canonical;
      for (const auto& path : picked) {
        std::error_code error;
        std::filesystem::path real = std::filesystem::canonical(path, error);
        if (!error && std::find(canonical.begin(), canonical.end(), real) == canonical.end()) {
          canonical.push_back(std::move(real));
        }
      }
      std::exception_ptr failure;
      try {
        if (!canonical.empty() && save) save(canonical);
      } catch (...) {
        failure = std::current_exception();
      }
      post([weak, canonical = std::move(canonical), failure, answer = std::move(answer)]() mutable {
        const std::shared_ptr<State> owner = weak.lock();
        if (!owner) return;
        if (failure || canonical.empty()) {
          answer(false, failure);
          return;
        }
        owner->read(std::move(canonical), [answer = std::move(answer)] { answer(true, nullptr); });
      });
    });
  });
}

std::vector<NativeCalendarChoice> IcsCalendarStore::calendars() const {
  std::vector<NativeCalendarChoice> choices;
  for (const Source& source : state_->sources) choices.push_back({source.id, source.title, source.colorHex});
  return choices;
}

std::vector<NativeCalendarEvent> IcsCalendarStore::events(CalendarTime from, CalendarTime to,
                                                          const std::set<std::string>& calendarIds) const {
  std::vector<NativeCalendarEvent> events;
  IcsCalendar::Budget budget{eventLimit, 0};
  for (const Source& source : state_->sources) {
    if (!calendarIds.contains(source.id)) continue;
    for (const auto& file : source.files) {
      if (budget.exhausted()) return events;
      file->expand(from, to, source.id, budget, events);
    }
  }
  return events;
}

void IcsCalendarStore::setChangeObserver(std::function<void()> observer) { state_->observer = std::move(observer); }

}  // namespace kw::platform
