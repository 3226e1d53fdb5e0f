// Creation of the agent-hook object, its folder and files, and the intake
// settings document.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "features/agenthooks/AgentHookReceiver.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "support/async/CancellationError.h"
#include "support/async/OnWorker.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/Digest.h"
#include "support/base/NativeError.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CanonicalPath.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/files/UniqueFd.h"
#include "support/json/JSON.h"
#include "support/log/UTCTimestamp.h"

namespace kw {

namespace {

[[noreturn]] void invalidFile() { throw NativeError("invalid_hook_file"); }

// The document of a folder without "state.json".
JSONValue defaultDocument() {
  return JSONValue::object(
      {{"enabled", false}, {"workspaces", JSONValue::Array{}}, {"waitingRequests", JSONValue::Array{}}});
}

std::vector<NativeExternalAgentFact> parseFacts(std::string_view bytes) {
  const JSONValue facts = parseJSON(bytes);
  if (!facts.isArray()) throw JSONError("pending.json does not hold a list of facts", 0);
  std::vector<NativeExternalAgentFact> parsed;
  for (const JSONValue& fact : facts.values()) parsed.push_back(NativeExternalAgentFact::fromJSON(fact));
  return parsed;
}

// The path the kernel gives for an open descriptor: its real location, every
// link resolved. Empty when it cannot be read.
std::string openedPath(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

NativeAgentHookService::NativeAgentHookService(Executor& main, const Clock& clock, std::filesystem::path directory,
                                               std::string token, Operations operations,
                                               std::filesystem::path resources, FileCalls& calls)
    : main_(main), clock_(clock), calls_(calls), files_(ThreadPoolExecutor::shared()) {
  if (!validToken(token)) throw NativeError("invalid_hook_token");
  directory_ = lexicalPath(directory);
  token_ = std::move(token);
  operations_ = std::move(operations);
  resources_ = std::move(resources);

  createPrivateDirectories(directory_);
  // The folder is named once here and trusted afterwards: a link anywhere
  // in its path could point the files somewhere the user never chose.
  if (canonicalPath(directory_) != directory_) throw NativeError("invalid_hook_directory");

  stateWrites_.file = directory_ / "state.json";
  pendingWrites_.file = directory_ / "pending.json";
  if (std::optional<std::string> saved = read(stateWrites_.file)) {
    settings_ = parseJSON(*saved);
    stateWrites_.written->saved = std::move(*saved);
  } else {
    settings_ = defaultDocument();
  }
  if (std::optional<std::string> buffered = read(pendingWrites_.file)) {
    pending_ = parseFacts(*buffered);
    // The file may have been edited by hand: every fact must still pass
    // the rules the backend applies.
    for (const NativeExternalAgentFact& fact : pending_) (void)fact.wire("validate");
    pendingWrites_.written->saved = std::move(*buffered);
  }

  AgentHookReceiver::Hooks hooks;
  hooks.intakeEnabled = [this] { return intakeEnabled(); };
  hooks.token = [this] { return token_; };
  hooks.ingest = [this](JSONValue event, std::string current) { return ingest(std::move(event), std::move(current)); };
  receiver_ = std::make_unique<AgentHookReceiver>(main_, std::move(hooks));
}

NativeAgentHookService::~NativeAgentHookService() {
  // The receiver's tasks call back into this object: none may outlive it.
  if (receiver_) receiver_->stop();
}

bool NativeAgentHookService::stopped() const { return receiver_->stopped(); }

std::optional<std::string> NativeAgentHookService::receiverURL() const { return receiver_->receiverURL(); }

double NativeAgentHookService::now() const {
  return std::chrono::duration<double, std::milli>(clock_.wallNow().time_since_epoch()).count();
}

std::string NativeAgentHookService::nowText() const {
  return formatUTCDateTime(clampedInt64(std::floor(now()), 0, 253402300799999));
}

JSONValue::Object NativeAgentHookService::document() const {
  return settings_.isObject() ? settings_.dictionary() : JSONValue::Object{};
}

JSONValue::Array NativeAgentHookService::arrayOf(const JSONValue::Object& document, std::string_view name) {
  const auto found = document.find(name);
  if (found == document.end() || !found->second.isArray()) return {};
  return found->second.values();
}

bool NativeAgentHookService::intakeEnabled() const {
  const JSONValue* enabled = settings_.find("enabled");
  return enabled && *enabled == JSONValue(true);
}

bool NativeAgentHookService::validToken(std::string_view token) {
  return token.size() >= 32 && token.size() <= 256 && token.find('\n') == std::string_view::npos;
}

std::string NativeAgentHookService::hash(std::string_view text) { return sha256Hex(text); }

JSONValue NativeAgentHookService::publicSettings() const {
  JSONValue::Object shown = document();
  shown.erase("waitOutbox");
  shown.erase("waitSessions");
  const auto notify = shown.find("notifyWaits");
  const bool notifyWaits = notify == shown.end() || !notify->second.isBool() || *notify->second.boolean();
  shown.insert_or_assign("notifyWaits", notifyWaits);
  shown.insert_or_assign("hasToken", true);
  return JSONValue(std::move(shown));
}

void NativeAgentHookService::saveSettings(JSONValue settings) {
  const std::optional<std::string> bytes = writeJSON(settings);
  const std::uint64_t run = stateWrites_.run;
  try {
    // Behind the writes on their way, so that none of them lands after it.
    files_.sync([&] { writeInRun(*stateWrites_.written, run, bytes, stateWrites_.file, calls_); });
  } catch (...) {
    if (run == stateWrites_.run) {
      ++stateWrites_.run;
      // Memory ran ahead only by the writes on their way; with none, it
      // already matches the file.
      if (stateWrites_.unfinished > 0) restore(stateWrites_);
    }
    throw;
  }
  settings_ = std::move(settings);
  if (onChange) onChange(publicSettings());
}

NativeAgentHookService::FileLane::~FileLane() {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return !state_->running && state_->queued.empty(); });
}

void NativeAgentHookService::FileLane::post(Work work) { enqueue(state_, pool_, std::move(work)); }

Executor::TimerId NativeAgentHookService::FileLane::postAt(Clock::TimePoint deadline, Work work) {
  return pool_.postAt(deadline, [state = state_, pool = &pool_, work = std::move(work)]() mutable {
    enqueue(state, *pool, std::move(work));
  });
}

void NativeAgentHookService::FileLane::enqueue(const std::shared_ptr<State>& state, Executor& pool, Work work) {
  {
    std::lock_guard lock(state->mutex);
    state->queued.push_back(std::move(work));
    if (state->running) return;
    state->running = true;
  }
  pool.post([state] { runQueued(state); });
}

void NativeAgentHookService::FileLane::runQueued(const std::shared_ptr<State>& state) {
  for (;;) {
    Work work;
    {
      std::lock_guard lock(state->mutex);
      if (state->queued.empty()) {
        state->running = false;
        state->idle.notify_all();
        return;
      }
      work = std::move(state->queued.front());
      state->queued.pop_front();
    }
    work();
  }
}

void NativeAgentHookService::FileLane::sync(const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable doneSignal;
  bool done = false;
  std::exception_ptr error;
  post([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // Under the lock: the waiter's frame, which owns these, may end as soon
    // as it sees `done`.
    std::lock_guard lock(mutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock lock(mutex);
  doneSignal.wait(lock, [&] { return done; });
  if (error) std::rethrow_exception(error);
}

void NativeAgentHookService::writeInRun(WrittenFile& written, std::uint64_t run,
                                        const std::optional<std::string>& bytes, const std::filesystem::path& file,
                                        FileCalls& calls) {
  {
    std::lock_guard lock(written.mutex);
    if (written.failedRun == run) written.rethrow();
  }
  if (!bytes) return;
  std::function<void()> rethrow;
  try {
    write(*bytes, file, calls);
  } catch (const NativeError& error) {
    rethrow = [error] { throw error; };
  } catch (const std::system_error& error) {
    rethrow = [error] { throw error; };
  } catch (...) {
    rethrow = [] { throw NativeError("hook_write_failed"); };
  }
  std::lock_guard lock(written.mutex);
  if (rethrow) {
    written.failedRun = run;
    written.rethrow = rethrow;
    rethrow();
  }
  written.saved = *bytes;
}

Task<void> NativeAgentHookService::persist(FileWrites& writes, std::string bytes) {
  const LivenessToken alive = life_.token();
  const std::uint64_t run = writes.run;
  ++writes.unfinished;
  std::exception_ptr failure;
  try {
    // The work holds nothing of the object: the object's end waits for it
    // (the lane runs what it holds), then the task gives up below.
    auto writing = onWorker([written = writes.written, run, bytes = std::optional<std::string>(std::move(bytes)),
                             file = writes.file, calls = &calls_] { writeInRun(*written, run, bytes, file, *calls); },
                            files_);
    co_await writing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) throw CancellationError();
  --writes.unfinished;
  if (!failure) co_return;
  // The first failure of a run seen here: memory goes back to the file, and
  // the writes made from now on start a new run.
  if (run == writes.run) {
    ++writes.run;
    restore(writes);
  }
  std::rethrow_exception(failure);
}

Task<void> NativeAgentHookService::save(JSONValue settings) {
  std::string bytes = writeJSON(settings);
  settings_ = std::move(settings);
  auto writing = persist(stateWrites_, std::move(bytes));
  co_await writing;
  if (onChange) onChange(publicSettings());
}

Task<void> NativeAgentHookService::savePending(std::vector<NativeExternalAgentFact> facts, std::string bytes) {
  pending_ = std::move(facts);
  auto writing = persist(pendingWrites_, std::move(bytes));
  co_await writing;
}

void NativeAgentHookService::restore(FileWrites& writes) {
  std::string saved;
  {
    std::lock_guard lock(writes.written->mutex);
    saved = writes.written->saved;
  }
  if (&writes == &pendingWrites_) {
    pending_ = saved.empty() ? std::vector<NativeExternalAgentFact>{} : parseFacts(saved);
    return;
  }
  settings_ = saved.empty() ? defaultDocument() : parseJSON(saved);
  if (onChange) onChange(publicSettings());
}

std::optional<std::string> NativeAgentHookService::read(const std::filesystem::path& file) {
  std::error_code error;
  UniqueFd opened = openCheckedFile(AT_FDCWD, file.c_str(), O_RDONLY, 0, error);
  if (!opened) {
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (error == std::errc::too_many_symbolic_link_levels) {
      // A link whose target is gone names no file; any other link is refused.
      struct stat target {};
      if (::stat(file.c_str(), &target) != 0 && errno == ENOENT) return std::nullopt;
      invalidFile();
    }
    if (error == std::errc::invalid_argument || error == std::errc::too_many_links) invalidFile();
    throw std::system_error(error, file.string());
  }
  // The last component was not a link; the folders above it are checked on
  // the descriptor, so that a folder swapped for a link after creation is
  // caught on what was actually opened.
  if (openedPath(opened.get()) != lexicalPath(file).string()) invalidFile();
  struct stat status {};
  if (::fstat(opened.get(), &status) != 0) throw std::system_error(errno, std::generic_category(), file.string());
  if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > fileLimit) invalidFile();
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(opened.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), file.string());
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
    // Grown since it was measured: the cap holds for what is read.
    if (bytes.size() > fileLimit) invalidFile();
  }
  return bytes;
}

void NativeAgentHookService::write(std::string_view bytes, const std::filesystem::path& file, FileCalls& calls) {
  (void)read(file);
  const std::filesystem::path folder = folderOf(file);
  const std::filesystem::path temporary = folder / (".hook-" + makeUUID());
  std::error_code error;
  UniqueFd created =
      openCheckedFile(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, error, HardLinks::refuse, calls);
  if (!created) throw NativeError("hook_write_failed");
  const bool written =
      writeAll(created.get(), bytes, calls) == 0 && calls.fsync(created.get()) == 0 && calls.closeFile(created) == 0 &&
      calls.renameat(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str()) == 0 && syncDirectory(folder, calls) == 0;
  created.reset();
  // Gone after a rename; after any failure it must not stay behind.
  (void)calls.unlinkat(AT_FDCWD, temporary.c_str(), 0);
  if (!written) throw NativeError("hook_write_failed");
}

}  // namespace kw
