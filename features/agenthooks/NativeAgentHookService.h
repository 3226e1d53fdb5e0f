#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/session/NativeExternalAgentFact.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Clock.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/files/FileCalls.h"
#include "support/json/JSONValue.h"

namespace kw {

class AgentHookReceiver;

// The coding-agent intake of one bound backend session: the intake settings
// ("state.json"), the bearer token the hook script presents, the hook folder
// with its files, the loopback receiver, the events it takes, the agents'
// waits and the buffer of facts on their way to the backend. Lives on the
// main executor; every field is touched there only. Failures of its own are
// NativeError values whose message is a snake_case word and that carry no
// code; file-system errors pass through as std::system_error.
//
// The files an event changes ("state.json", "pending.json") are written on
// the worker pool, one write after the other in the order they were made, so that no disk flush holds up the main thread; the step that
// saves waits for its write before it goes on. Memory runs ahead of a file
// by the writes still on their way: the next event already sees them, as it
// would have after a write on the main thread. A write that fails takes
// memory back to what the file holds, and the writes queued behind it, made
// from the document that failed, fail with it and leave the file alone.
// The user's operations the store calls without waiting (`setEnabled`,
// `saveSettings`, `clearWaits()`) write in the same line and block until
// their write is done, behind the writes made before them.
//
// The code is split by concern: NativeAgentHookState.cpp (creation, files,
// settings document), NativeAgentHookIntake.cpp (events),
// NativeAgentHookWaits.cpp (waits and their outbox), NativeAgentHookFacts.cpp
// (the fact buffer) and NativeAgentHookSettings.cpp (the user's operations,
// installation and the receiver's start and stop).
class NativeAgentHookService final : public NativeAgentHooks {
 public:
  // Creates the folder (0700) when missing and loads "state.json" and
  // "pending.json". Throws "invalid_hook_token", "invalid_hook_directory",
  // "invalid_hook_file", a file-system or JSON error, or the fact rules'
  // "invalid_agent_fact" for a buffered fact that breaks them.
  // `resources` is the folder of the application's resources, where the hook
  // script is found. Wall time (milliseconds since 1970) comes from `clock`.
  // Every file the object writes goes through `calls`.
  NativeAgentHookService(Executor& main, const Clock& clock, std::filesystem::path directory, std::string token,
                         Operations operations, std::filesystem::path resources,
                         FileCalls& calls = FileCalls::system());
  ~NativeAgentHookService() override;

  NativeAgentHookService(const NativeAgentHookService&) = delete;
  NativeAgentHookService& operator=(const NativeAgentHookService&) = delete;

  // --- The seam the store drives ---
  void setEnabled(bool enabled) override;
  Task<void> setWaitNotificationsEnabled(bool enabled) override;
  Task<void> flushWaits() override;
  // Starts the receiver (returns at once when it runs), then installs the
  // script and "token.json"; when that fails the receiver stops again.
  Task<void> start() override;
  void stop() override;
  JSONValue publicSettings() const override;
  JSONValue status() const override;
  void repairHooks() override;
  void rotateToken(const std::string& token) override;
  Task<JSONValue> setWorkspace(std::string rootPath, std::string status) override;
  WaitPresentation waitPresentation(const std::vector<std::string>& waitIDs,
                                    const std::optional<std::string>& frontmost) const override;
  void clearWaits() override;
  JSONValue settingsObject() const override { return settings_; }
  void saveSettings(JSONValue settings) override;
  Task<void> flush() override;

  // --- Intake ---
  // One event the receiver took, with the token that authenticated it;
  // answers the result word ("accepted", "pending", "ignored", "expired",
  // "invalid_workspace" or a workspace's status).
  Task<std::string> ingest(JSONValue event, std::string token);

  // --- Waits ---
  // Ends the waits `matches` selects and queues their "clear" entries;
  // saves only when one matched.
  Task<void> clearWaits(std::function<bool(const JSONValue& wait)> matches);
  // Ends the waits whose expiry has come.
  Task<void> expireWaits();

  // --- Observers ---
  const std::filesystem::path& directory() const { return directory_; }
  const std::string& token() const { return token_; }
  const std::vector<NativeExternalAgentFact>& pending() const { return pending_; }
  bool stopped() const;
  std::optional<std::string> receiverURL() const;

  // --- Files and digests, shared by the whole intake ---
  // A hook file's bytes; none when there is no file (a symbolic link whose
  // target is missing counts as none). Throws "invalid_hook_file" for a
  // link, a second hard link, a link anywhere in the path, anything but a
  // regular file, or more than 1,048,576 bytes.
  static std::optional<std::string> read(const std::filesystem::path& file);
  // Replaces a hook file whole: the target must pass `read`'s checks; the
  // bytes go to ".hook-<UUID>" beside it (0600, created exclusively), which
  // is flushed to disk and renamed over the target, and the folder is
  // flushed. Throws "hook_write_failed" when one of those steps fails; the
  // temporary file never stays behind.
  static void write(std::string_view bytes, const std::filesystem::path& file, FileCalls& calls = FileCalls::system());
  // SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
  static std::string hash(std::string_view text);
  // Whether a token may be used: 32 to 256 UTF-8 bytes, no line feed.
  static bool validToken(std::string_view token);

  // The largest hook file read or written.
  static constexpr std::size_t fileLimit = 1'048'576;

 private:
  // Wall time in milliseconds since 1970.
  double now() const;
  std::string nowText() const;
  // The document as an object (empty when it is not one), and a member of
  // it as an array or object (empty when absent or of another type).
  JSONValue::Object document() const;
  static JSONValue::Array arrayOf(const JSONValue::Object& document, std::string_view name);
  bool intakeEnabled() const;
  // The folder's own name, the last component of its path.
  static std::string lastPathComponent(const std::string& path);
  // Flushes the wait outbox, then answers `result`: the end of every event
  // that brought nothing new.
  Task<std::string> settled(std::string result);
  // Appends the waiting record and its outbox entry (intake).
  Task<void> saveWait(JSONValue record, JSONValue entry);
  // The fact step of intake: builds, buffers and flushes one fact.
  Task<void> storeFact(JSONValue event, std::string rootPath, std::string source, std::string eventType);
  // Drops the buffered facts of one workspace, the file first.
  Task<void> dropFacts(std::string workspaceId);
  // Whether an allowed workspace has this id.
  bool workspaceAllowed(const std::string& workspaceId) const;
  // The document without the waits `matches` selects and with their
  // "clear" entries queued; none when no wait matched.
  std::optional<JSONValue> withoutWaits(const std::function<bool(const JSONValue& wait)>& matches) const;

  // --- Background writes ---
  // Runs its work one item after the other, in posting order, on a worker
  // pool: the hook files' writes, off the main thread without a thread of
  // their own. Its end waits for the work posted.
  class FileLane final : public Executor {
   public:
    explicit FileLane(Executor& pool) : pool_(pool) {}
    ~FileLane() override;
    FileLane(const FileLane&) = delete;
    FileLane& operator=(const FileLane&) = delete;

    void post(Work work) override;
    TimerId postAt(Clock::TimePoint deadline, Work work) override;
    void cancelTimer(TimerId timer) override { pool_.cancelTimer(timer); }
    const Clock& clock() const override { return pool_.clock(); }
    // Runs `work` after the items posted before, waits, and rethrows its
    // exception. Never from the lane's own work.
    void sync(const std::function<void()>& work);

   private:
    struct State {
      std::mutex mutex;
      std::condition_variable idle;
      std::deque<Work> queued;
      bool running = false;
    };
    static void enqueue(const std::shared_ptr<State>& state, Executor& pool, Work work);
    static void runQueued(const std::shared_ptr<State>& state);

    Executor& pool_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
  };

  // What the file lane knows of one file; guarded by its mutex, since the
  // main thread reads `saved` when a write failed.
  struct WrittenFile {
    std::mutex mutex;
    // The bytes the file holds, as this object last wrote or read them;
    // empty when there was no file.
    std::string saved;
    // The run of writes that failed, and a copy of its error for the
    // writes queued behind the one that failed.
    std::optional<std::uint64_t> failedRun;
    std::function<void()> rethrow;
  };
  // The main thread's side of one file's writes.
  struct FileWrites {
    std::filesystem::path file;
    // Writes of one run are made from documents each built on the one
    // before; a failure seen on the main thread starts the next run.
    std::uint64_t run = 0;
    // Writes made and not yet finished.
    std::size_t unfinished = 0;
    std::shared_ptr<WrittenFile> written = std::make_shared<WrittenFile>();
  };
  // On the file lane: `bytes` to the file, unless an earlier write of the
  // same run failed; no bytes only asks that.
  static void writeInRun(WrittenFile& written, std::uint64_t run, const std::optional<std::string>& bytes,
                         const std::filesystem::path& file, FileCalls& calls);
  // Writes `bytes` on the file lane behind every write made before and
  // waits for it. On failure, memory goes back to what the file holds.
  Task<void> persist(FileWrites& writes, std::string bytes);
  // Saves the settings document in the background: memory takes it at
  // once, the step goes on once the file has it.
  Task<void> save(JSONValue settings);
  // The same for the fact buffer, with its encoding.
  Task<void> savePending(std::vector<NativeExternalAgentFact> facts, std::string bytes);
  // After a failed write: memory back to what the file holds.
  void restore(FileWrites& writes);

  Executor& main_;
  const Clock& clock_;
  std::filesystem::path directory_;
  std::string token_;
  Operations operations_;
  std::filesystem::path resources_;
  FileCalls& calls_;
  bool flushingWaits_ = false;
  JSONValue settings_;
  std::vector<NativeExternalAgentFact> pending_;
  bool flushing_ = false;
  std::unique_ptr<AgentHookReceiver> receiver_;
  FileWrites stateWrites_;
  FileWrites pendingWrites_;
  // The hook files' writes, in the order they were made. Its end waits for
  // the writes still queued, so that a new object over the folder reads them.
  FileLane files_;
  // Ends with the object: a task that resumes after it is gone gives up.
  Liveness life_;
};

}  // namespace kw
