#include "features/transfer/NativeLegacyProfilePackage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "features/transfer/NativeLegacyZIP.h"
#include "services/NativeFailureCode.h"
#include "services/NativeFailureReport.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/OnWorker.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t chunkSize = 65536;
const char* const databaseNames[] = {"pet-brannock.sqlite3", "activity.sqlite3", "todo.sqlite3"};
const char* const databaseSuffixes[] = {"", "-wal", "-shm"};

[[noreturn]] void fail(const char* code) { throw NativeLegacyFailure(code); }

bool present(const fs::path& url) {
  struct stat st {};
  return ::lstat(url.c_str(), &st) == 0;
}

NativeLegacyProfilePackage::Stamp stampOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entries of a folder, hidden ones included, in the order the system
// lists them.
std::vector<std::string> listFolder(const fs::path& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) throwSystemError();
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) throwSystemError();
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  return names;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throwSystemError();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes a record and its line feed in one call (and the rest of a short
// write in further ones), without copying the record to append the feed.
void writeLine(int fd, std::string_view line, const char& feed) {
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>(&feed), 1}};
  int count = 2;
  iovec* next = parts;
  while (count > 0) {
    ssize_t n = ::writev(fd, next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwSystemError();
    }
    auto done = static_cast<std::size_t>(n);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

// Creates a file that must not exist yet, private to the user, and writes it.
void writeNewFile(const fs::path& url, std::string_view bytes) {
  UniqueFd fd(::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throwSystemError();
  writeAll(fd.get(), bytes);
  if (int error = fd.close()) throwSystemError(error);
}

// Credentials never travel in a package, whichever converter placed them.
bool droppedKey(std::string_view key) {
  static const char* const dropped[] = {"aiapikey",
                                        "aiproviderkeys",
                                        "apikey",
                                        "token",
                                        "sessiontoken",
                                        "bearertoken",
                                        "voicebearertoken",
                                        "signingsecret",
                                        "password",
                                        "encryptedcredentials",
                                        "nativecredentials",
                                        "agentobservationwebhookcredentials",
                                        "hasaiapikey",
                                        "hasaiproviderkeys"};
  // Only ASCII letters can match; any other byte keeps the key as it is.
  if (key.size() > 34) return false;
  std::string lower(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* name : dropped)
    if (lower == name) return true;
  return false;
}

JSONValue portable(JSONValue value) {
  if (JSONValue::Object* object = value.mutableObject()) {
    for (auto it = object->begin(); it != object->end();) {
      if (droppedKey(it->first)) {
        it = object->erase(it);
      } else {
        it->second = portable(std::move(it->second));
        ++it;
      }
    }
  } else if (JSONValue::Array* array = value.mutableArray()) {
    for (JSONValue& element : *array) element = portable(std::move(element));
  }
  return value;
}

// Gives the running task's context, so that blocking work on a worker can
// read the task's cancellation while the task waits for it.
class ContextOfTask : public detail::ContextProbe {
 public:
  ContextOfTask() : ContextProbe(false) {}
  const detail::TaskContext* await_resume() const { return context_; }
};

}  // namespace

// --- Counts ---

JSONValue NativeLegacyImportCount::json() const {
  JSONValue::Object why;
  for (const auto& [reason, count] : reasons) why.emplace(reason, JSONValue(count));
  return JSONValue::object({{"read", JSONValue(read)},
                            {"imported", JSONValue(imported)},
                            {"skipped", JSONValue(skipped)},
                            {"reasons", JSONValue(std::move(why))}});
}

NativeLegacyImportCount NativeLegacyImportCount::fromJSON(const JSONValue& value) {
  auto integer = [&](std::string_view key) {
    const JSONValue* member = value.find(key);
    const JSONValue::Number* n = member ? member->numberPayload() : nullptr;
    if (!n || n->form != JSONNumberForm::integer) fail("legacy_invalid_record");
    return n->exact;
  };
  NativeLegacyImportCount count;
  count.read = integer("read");
  count.imported = integer("imported");
  count.skipped = integer("skipped");
  const JSONValue* reasons = value.find("reasons");
  if (!reasons || !reasons->isObject()) fail("legacy_invalid_record");
  for (const auto& [reason, n] : reasons->dictionary()) {
    const JSONValue::Number* number = n.numberPayload();
    if (!number || number->form != JSONNumberForm::integer) fail("legacy_invalid_record");
    count.reasons.emplace(reason, number->exact);
  }
  return count;
}

// --- Source checks ---

void NativeLegacyProfilePackage::regular(const fs::path& url, bool directory) {
  fs::path cursor = url;
  while (cursor.native() != "/" && !cursor.empty()) {
    struct stat st {};
    if (::lstat(cursor.c_str(), &st) != 0) fail("legacy_source_unreadable");
    if (S_ISLNK(st.st_mode)) fail("legacy_source_alias");
    cursor = cursor.parent_path();
  }
  struct stat st {};
  if (::lstat(url.c_str(), &st) != 0) fail("legacy_source_unreadable");
  if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) fail("legacy_source_unreadable");
}

NativeLegacyProfilePackage::Stamp NativeLegacyProfilePackage::stamp(const fs::path& url) {
  regular(url, false);
  struct stat st {};
  if (::lstat(url.c_str(), &st) != 0) fail("legacy_source_unreadable");
  return stampOf(st);
}

std::string NativeLegacyProfilePackage::hash(std::string_view bytes) { return sha256Hex(bytes); }

std::string NativeLegacyProfilePackage::hashFile(const fs::path& url) {
  UniqueFd fd(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throwSystemError();
  SHA256Hasher hasher;
  std::vector<char> buffer(chunkSize);
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (int closing = fd.close()) recordLegacyCleanupFailure(closing, "close");
      throwSystemError(error);
    }
    if (n == 0) break;
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  if (int closing = fd.close()) recordLegacyCleanupFailure(closing, "close");
  return lowerHex(hasher.finish());
}

void NativeLegacyProfilePackage::cleanup(const fs::path& url) {
  if (!present(url)) return;
  std::error_code error;
  fs::remove_all(url, error);
  if (error) recordLegacyCleanupFailure(std::make_exception_ptr(std::system_error(error)), "cleanup");
}

fs::path NativeLegacyProfilePackage::physical(const fs::path& url) {
  fs::path normal = fs::absolute(url).lexically_normal();
  // "a/b/" and "a/b" name the same folder; the comparisons below need one form.
  if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
  return normal;
}

// --- The build ---

NativeLegacyProfilePackage::NativeLegacyProfilePackage(fs::path source, fs::path output, std::vector<SecureBytes> keys,
                                                       CheckCancelled checkCancelled, AfterRead afterRead)
    : source_(std::move(source)),
      owned_(output.parent_path() / ("legacy-" + makeUUID())),
      output_(std::move(output)),
      keys_(std::move(keys)),
      checkCancelled_(std::move(checkCancelled)),
      afterRead_(std::move(afterRead)) {}

NativeLegacyProfilePackage::~NativeLegacyProfilePackage() {
  for (SecureBytes& key : keys_) key.zero();
}

NativeLegacyPackage NativeLegacyProfilePackage::build(const fs::path& source, const fs::path& output,
                                                      std::vector<SecureBytes> keys, CheckCancelled checkCancelled,
                                                      AfterRead afterRead) {
  const fs::path from = physical(source);
  const fs::path to = physical(output);
  const std::string fromText = lowered(from.string());
  const std::string toText = lowered(to.string());
  if (toText == fromText || toText.rfind(fromText + "/", 0) == 0 || fromText == "/") {
    NativeFailureReport::record("legacy_export_failed", "legacy_output_inside_source", "source", "error", true);
    fail("legacy_output_inside_source");
  }
  NativeLegacyProfilePackage package(from, to, std::move(keys), std::move(checkCancelled), std::move(afterRead));
  try {
    return package.run();
  } catch (const CancellationError&) {
    throw;
  } catch (...) {
    NativeFailureReport::record("legacy_export_failed", std::current_exception(), "export", "error", true);
    throw;
  }
}

Task<NativeLegacyPackage> NativeLegacyProfilePackage::buildInBackground(fs::path source, fs::path output,
                                                                       std::vector<SecureBytes> keys,
                                                                       AfterRead afterRead) {
  return buildInBackground(std::move(source), std::move(output), std::move(keys), std::move(afterRead),
                           ThreadPoolExecutor::shared());
}

Task<NativeLegacyPackage> NativeLegacyProfilePackage::buildInBackground(fs::path source, fs::path output,
                                                                       std::vector<SecureBytes> keys,
                                                                       AfterRead afterRead, Executor& pool) {
  co_await checkCancellation();
  // The task stays suspended until the build has ended (work on a worker is
  // never abandoned), so its context outlives every poll.
  const detail::TaskContext* context = co_await ContextOfTask();
  auto work = onWorker(
      [source, output, keys, afterRead, context] {
        return build(
            source, output, keys,
            [context] {
              if (context->isCancelled()) throw CancellationError();
            },
            afterRead);
      },
      pool);
  NativeLegacyPackage package = co_await work;
  co_return package;
}

NativeLegacyPackage NativeLegacyProfilePackage::run() {
  struct WipeKeys {
    std::vector<SecureBytes>& keys;
    ~WipeKeys() {
      for (SecureBytes& key : keys) key.zero();
    }
  } wipeKeys{keys_};

  regular(source_, true);
  if (!present(source_ / "config.json") || present(source_ / "migration.json") ||
      present(source_ / "history-profile.json"))
    fail("profile_source_not_supported");
  regular(output_.parent_path(), true);
  {
    struct stat st {};
    if (::stat(output_.c_str(), &st) == 0) fail("migration_output_exists");
  }
  const std::map<std::string, Stamp> starting = inventory();

  if (::mkdir(owned_.c_str(), 0700) != 0) throwSystemError();
  struct RemoveOwned {
    const fs::path& owned;
    ~RemoveOwned() { cleanup(owned); }
  } removeOwned{owned_};

  stamps_ = starting;
  for (const char* name : databaseNames) {
    for (const char* suffix : databaseSuffixes) {
      const std::string file = std::string(name) + suffix;
      if (!present(source_ / file)) continue;
      const std::string bytes = read(source_ / file);
      writeNewFile(owned_ / file, bytes);
    }
  }

  records_ = UniqueFd(
      ::open((owned_ / "records.jsonl").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!records_) fail("legacy_output_unavailable");
  try {
    exportRecords();
    if (int error = records_.close()) throwSystemError(error);
  } catch (...) {
    // UniqueFd releases the descriptor even when its close fails, so a
    // second close has nothing left to fail on.
    if (int error = records_.close()) recordLegacyCleanupFailure(error, "close");
    throw;
  }

  poll();
  if (inventory() != starting) fail("migration_source_changed");
  for (const auto& [file, recorded] : stamps_) {
    regular(file, false);
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) fail("legacy_source_unreadable");
    if (!(stampOf(st) == recorded)) fail("migration_source_changed");
  }

  std::int64_t recordCount = 0;
  for (const auto& [key, count] : counts_) recordCount += count.imported;
  if (recordCount <= 0) fail("legacy_source_unreadable");

  JSONValue::Object counts;
  for (const auto& [key, count] : counts_) counts.emplace(key, count.json());
  const JSONValue manifest = JSONValue::object({{"version", JSONValue(1)},
                                                {"sourceVersion", JSONValue("1.3.5")},
                                                {"recordCount", JSONValue(recordCount)},
                                                {"counts", JSONValue(std::move(counts))},
                                                {"checksum", JSONValue(lowerHex(checksum_.finish()))}});
  writeNewFile(owned_ / "manifest.json", writeJSON(manifest));

  NativeLegacyZIP::write(
      output_, {{"records.jsonl", owned_ / "records.jsonl"}, {"manifest.json", owned_ / "manifest.json"}},
      checkCancelled_);
  std::string importId;
  try {
    importId = hashFile(output_);
  } catch (...) {
    cleanup(output_);
    throw;
  }
  return NativeLegacyPackage{output_, std::move(importId), counts_};
}

std::map<std::string, NativeLegacyProfilePackage::Stamp> NativeLegacyProfilePackage::inventory() {
  std::map<std::string, Stamp> found;
  std::vector<std::string> entries = {"config.json", "agent_soul", "activity/artifacts", "activity-artifacts"};
  for (const char* name : databaseNames)
    for (const char* suffix : databaseSuffixes) entries.push_back(std::string(name) + suffix);
  for (const std::string& entry : entries)
    if (present(source_ / entry)) visit(source_ / entry, found);
  return found;
}

void NativeLegacyProfilePackage::visit(const fs::path& url, std::map<std::string, Stamp>& into) {
  poll();
  struct stat st {};
  if (::lstat(url.c_str(), &st) != 0) fail("migration_source_changed");
  if (S_ISDIR(st.st_mode)) {
    regular(url, true);
    for (const std::string& name : listFolder(url)) visit(url / name, into);
    return;
  }
  into[url.string()] = stamp(url);
}

std::string NativeLegacyProfilePackage::read(const fs::path& url) {
  poll();
  const Stamp before = stamp(url);
  if (auto it = stamps_.find(url.string()); it != stamps_.end() && !(it->second == before))
    fail("migration_source_changed");
  UniqueFd fd(::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) fail("legacy_source_unreadable");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !(stampOf(st) == before)) fail("migration_source_changed");

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(before.size));
  std::vector<char> chunk(chunkSize);
  for (;;) {
    poll();
    ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("legacy_source_unreadable");
    }
    if (n == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
  if (afterRead_) afterRead_(url);
  if (::fstat(fd.get(), &st) != 0 || !(stampOf(st) == before)) fail("migration_source_changed");
  Stamp after;
  try {
    after = stamp(url);
  } catch (const NativeLegacyFailure&) {
    // Gone or replaced by something else since it was opened.
    fail("migration_source_changed");
  }
  if (!(after == before) || static_cast<std::int64_t>(bytes.size()) != before.size) fail("migration_source_changed");
  stamps_[url.string()] = before;
  return bytes;
}

void NativeLegacyProfilePackage::exportRecords() {
  attempt("business-settings", [&] { settingsRecord(); });
  attempt("onboarding-fact", [&] { onboardingRecord(); });
  if (present(source_ / "agent_soul")) walkSoul(source_ / "agent_soul", "");
  for (const char* name : databaseNames) {
    if (!present(owned_ / name)) continue;
    try {
      database(name);
    } catch (...) {
      absorb("unknown", std::current_exception());
    }
  }
}

void NativeLegacyProfilePackage::emit(const std::string& kind, const std::string& id, JSONValue::Object value) {
  poll();
  std::string key = kind;
  if (kind == "activity-state") {
    key += ".";
    auto type = value.find("type");
    if (type != value.end() && type->second.isString()) key += type->second.text();
  }
  // Built by moving the value in: an attachment's part is a large text that
  // is never copied on its way to the file.
  JSONValue::Object members;
  members.emplace("version", JSONValue(1));
  members.emplace("kind", JSONValue(kind));
  members.emplace("id", JSONValue(id));
  members.emplace("value", JSONValue(std::move(value)));
  const JSONValue line = portable(JSONValue(std::move(members)));
  std::string text;
  try {
    text = writeJSON(line);
  } catch (const JSONError&) {
    // A number without a JSON form (a database's infinity): the record has
    // no faithful line, so it is left out rather than written otherwise.
    fail("legacy_invalid_record");
  }
  static const char lineFeed = '\n';
  try {
    writeLine(records_.get(), text, lineFeed);
  } catch (const std::system_error&) {
    fail("legacy_output_unavailable");
  }
  checksum_.update(text);
  checksum_.update(std::string_view(&lineFeed, 1));
  NativeLegacyImportCount& count = counts_[key];
  count.read += 1;
  count.imported += 1;
}

void NativeLegacyProfilePackage::skip(const std::string& kind, const std::string& reason, std::int64_t count) {
  NativeLegacyImportCount& entry = counts_[kind];
  entry.read += count;
  entry.skipped += count;
  entry.reasons[reason] += count;
}

void NativeLegacyProfilePackage::attempt(const std::string& kind, const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    absorb(kind, std::current_exception());
  }
}

void NativeLegacyProfilePackage::absorb(const std::string& kind, const std::exception_ptr& error) {
  const NativeFailure failure = NativeFailureCode::classify(error);
  if (failure.cancelled()) std::rethrow_exception(error);
  const std::string& code = failure.code;
  if (code == "legacy_source_alias" || code == "migration_source_changed" || code == "legacy_output_unavailable")
    std::rethrow_exception(error);
  bool syntax = false;
  try {
    std::rethrow_exception(error);
  } catch (const JSONError&) {
    syntax = true;
  } catch (...) {
  }
  std::string reason = "invalid_record";
  if (code == "legacy_decryption_failed")
    reason = "decryption_failed";
  else if (code == "legacy_invalid_json" || syntax)
    reason = "invalid_json";
  else if (code == "legacy_source_unreadable" || code.rfind("legacy_database_", 0) == 0)
    reason = "unreadable_source";
  skip(kind, reason, 1);
  NativeFailureReport::record("legacy_export_record_skipped", code, "convert", "warn", true);
}

const JSONValue& NativeLegacyProfilePackage::required(const Row& row, std::string_view key) const {
  auto it = row.find(key);
  if (it == row.end() || it->second.isNull()) fail("legacy_invalid_record");
  return it->second;
}

}  // namespace kw
