#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/log/NativeRuntimeLog.h"
#include "support/log/RuntimeLogRules.h"
#include "support/log/RuntimeLogState.h"

namespace kw {

namespace {

using namespace runtimelog;

constexpr std::size_t kMaxPageEntries = 200;
constexpr off_t kTailBytes = 128 * 1024;

JSONValue page(JSONValue::Array entries, bool truncated) {
  JSONValue::Object members;
  members.emplace("entries", JSONValue(std::move(entries)));
  members.emplace("truncated", JSONValue(truncated));
  return JSONValue(std::move(members));
}

bool isLevelQuery(std::string_view level) { return level == "all" || levelNumber(level).has_value(); }

// The last 128 KiB of a file opened under the checked rule; sets `cut` when
// the file is larger.
std::string readTail(int folder, const std::string& name, bool& cut) {
  UniqueFd file = openLogFile(folder, name, O_RDONLY);
  off_t size = ::lseek(file.get(), 0, SEEK_END);
  if (size < 0) throwSystemError(errno, name);
  off_t offset = size > kTailBytes ? size - kTailBytes : 0;
  cut = size > kTailBytes;
  std::string bytes(static_cast<std::size_t>(size - offset), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::pread(file.get(), bytes.data() + filled, bytes.size() - filled, offset + static_cast<off_t>(filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwSystemError(errno, name);
    }
    if (n == 0) break;  // shrank since the seek
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  (void)file.close();
  return bytes;
}

bool matchesCorrelation(const JSONValue& entry, std::string_view correlationId) {
  if (correlationId.empty()) return true;
  const JSONValue* requestId = entry.find("requestId");
  if (requestId && requestId->string() && *requestId->string() == correlationId) return true;
  const JSONValue* operationId = entry.find("operationId");
  return operationId && operationId->string() && *operationId->string() == correlationId;
}

// Lines are split on raw bytes: a line feed is a line feed in any decoding,
// and a line holding bytes that are not UTF-8 is refused by the reader, as a
// line with replacement characters would be by the field rules.
void collectEntries(std::string_view text, std::string_view level, std::string_view correlationId,
                    std::vector<JSONValue>& kept) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    std::optional<JSONValue> entry = tryParseJSON(line);
    if (!entry || !isValidEntry(*entry, "client")) continue;
    if (level != "all" && entry->text("levelLabel", "") != level) continue;
    if (!matchesCorrelation(*entry, correlationId)) continue;
    kept.push_back(std::move(*entry));
  }
}

JSONValue readSnapshot(const RuntimeLogState& state, std::string_view level, std::string_view correlationId) {
  if (!isLevelQuery(level) || (!correlationId.empty() && !isSafeID(correlationId))) {
    throw NativeError("invalid_diagnostic_query");
  }
  UniqueFd folder = openLogsFolderIfPresent(state.logsFolder);
  if (!folder) return page({}, false);

  std::vector<JSONValue> kept;
  bool truncated = false;
  for (int generation = kGenerations; generation >= 0; --generation) {
    const std::string name = generationName(state.fileName, generation);
    if (!entryExists(folder.get(), name)) continue;
    bool cut = false;
    std::string bytes = readTail(folder.get(), name, cut);
    std::string_view text = bytes;
    if (cut) {
      // The first line is most likely a piece of a record; without any line
      // feed nothing of the file is whole.
      std::size_t firstBreak = text.find('\n');
      text = firstBreak == std::string_view::npos ? std::string_view() : text.substr(firstBreak + 1);
      truncated = true;
    }
    collectEntries(text, level, correlationId, kept);
  }

  if (kept.size() > kMaxPageEntries) {
    truncated = true;
    kept.erase(kept.begin(), kept.end() - kMaxPageEntries);
  }
  return page(JSONValue::Array(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end())), truncated);
}

void removeFiles(const RuntimeLogState& state) {
  UniqueFd folder = openLogsFolderIfPresent(state.logsFolder);
  if (!folder) return;
  for (int generation = 0; generation <= kGenerations; ++generation) {
    const std::string name = generationName(state.fileName, generation);
    if (!entryExists(folder.get(), name)) continue;
    // Opened first so that a link or a second hard link planted under a log
    // name stops the clear instead of being removed blindly.
    UniqueFd file = openLogFile(folder.get(), name, O_WRONLY);
    if (int error = file.close(); error != 0) throwSystemError(error, name);
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0) throwSystemError(errno, name);
  }
}

}  // namespace

void NativeRuntimeLog::validatePage(const JSONValue& page, std::string_view source) {
  const JSONValue::Object* members = page.object();
  if (!members || members->size() != 2) throw NativeError("invalid_diagnostic_response");
  const JSONValue* truncated = page.find("truncated");
  const JSONValue* entries = page.find("entries");
  if (!truncated || !truncated->isBool() || !entries || !entries->array()) {
    throw NativeError("invalid_diagnostic_response");
  }
  if (entries->array()->size() > kMaxPageEntries) throw NativeError("invalid_diagnostic_response");
  for (const JSONValue& entry : *entries->array()) {
    if (!isValidEntry(entry, source)) throw NativeError("invalid_diagnostic_response");
  }
}

JSONValue NativeRuntimeLog::snapshot(std::string_view level, std::string_view correlationId) const {
  return runtimelog::queue().sync([&] { return readSnapshot(*state_, level, correlationId); });
}

void NativeRuntimeLog::clear() {
  if (onClear_) onClear_();
  runtimelog::queue().sync([this] {
    state_->summaries.clear();
    removeFiles(*state_);
  });
}

}  // namespace kw
