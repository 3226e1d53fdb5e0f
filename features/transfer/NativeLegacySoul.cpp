// The character's own files below "agent_soul": memory and continuity notes,
// the character's and the user's state, the event journal, and every other
// file as history evidence.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "features/transfer/NativeLegacyProfilePackage.h"
#include "services/NativeFailureReport.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* code) { throw NativeLegacyFailure(code); }

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool endsWithMarkdown(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view end = name.substr(name.size() - 3);
  return end[0] == '.' && (end[1] == 'm' || end[1] == 'M') && (end[2] == 'd' || end[2] == 'D');
}

std::string kindOf(std::string_view name) {
  const auto slashes = std::count(name.begin(), name.end(), '/');
  if (endsWithMarkdown(name) && slashes == 0) return "memory";
  if (endsWithMarkdown(name) && name.rfind("sessions/", 0) == 0 && slashes == 1) return "continuity";
  if (name == "character/state.json") return "character";
  if (name == "USER.profile-reflection.json") return "profile";
  if (name == "character/events.jsonl") return "character-event";
  return "execution-evidence";
}

std::vector<std::string> entriesOf(const fs::path& folder) {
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

std::string utf8(std::string bytes) {
  if (!text::isValidUTF8(bytes)) fail("legacy_invalid_json");
  return bytes;
}

JSONValue::Object evidence(const std::string& id, JSONValue input) {
  return {{"domain", JSONValue("history")},
          {"operationId", JSONValue(id)},
          {"execution", JSONValue("historical")},
          {"status", JSONValue("completed")},
          {"originalStatus", JSONValue("legacy_record")},
          {"occurredAt", JSONValue(nullptr)},
          {"sessionId", JSONValue(nullptr)},
          {"sourceDeviceId", JSONValue(nullptr)},
          {"input", std::move(input)},
          {"result", JSONValue(nullptr)},
          {"errorCode", JSONValue(nullptr)},
          {"acknowledged", JSONValue(nullptr)}};
}

}  // namespace

void NativeLegacyProfilePackage::walkSoul(const fs::path& folder, const std::string& relative) {
  regular(folder, true);
  std::vector<std::string> entries = entriesOf(folder);
  // Code point order of the composed forms (UTF-8 byte order is code point
  // order), so upper-case ASCII comes before lower-case.
  std::vector<std::pair<std::string, std::string>> sorted;
  sorted.reserve(entries.size());
  for (std::string& entry : entries) {
    std::string key = text::isValidUTF8(entry) ? text::nfc(entry) : entry;
    sorted.emplace_back(std::move(key), std::move(entry));
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  for (const auto& [key, entry] : sorted) {
    const std::string name = relative + entry;
    const fs::path url = folder / entry;
    struct stat st {};
    if (::lstat(url.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) fail("legacy_source_alias");
    if (!text::isValidUTF8(entry)) {
      // A name that no record can carry (the former edition never wrote
      // one): counted as a file that cannot be read, as is all below it.
      const std::string kind = S_ISDIR(st.st_mode) ? "execution-evidence" : kindOf(name);
      skip(kind, "unreadable_source", 1);
      NativeFailureReport::record("legacy_export_record_skipped", "legacy_source_unreadable", "convert", "warn", true);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      walkSoul(url, name + "/");
      continue;
    }
    const std::string kind = kindOf(name);
    attempt(kind, [&] { soulFile(url, name, kind); });
  }
}

void NativeLegacyProfilePackage::soulFile(const fs::path& url, const std::string& name, const std::string& kind) {
  std::string bytes = read(url);
  const std::string own = url.filename().string();
  if (kind == "memory" || kind == "continuity") {
    const Stamp& stamp = stamps_.at(url.string());
    const std::int64_t updatedAt = stamp.seconds * 1000 + stamp.nanos / 1000000;
    emit(kind, own,
         {{"file", JSONValue(own)},
          {"content", JSONValue(utf8(std::move(bytes)))},
          {"revision", JSONValue(0)},
          {"deleted", JSONValue(false)},
          {"updatedAt", JSONValue(updatedAt)}});
    return;
  }
  if (kind == "character") {
    JSONValue state = parse(bytes);
    if (!state.isObject()) fail("legacy_invalid_record");
    emit(kind, "state", {{"revision", JSONValue(0)}, {"state", std::move(state)}, {"attunement", JSONValue(nullptr)}});
    return;
  }
  if (kind == "profile") {
    emit(kind, "state", {{"revision", JSONValue(0)}, {"state", parse(bytes)}});
    return;
  }
  if (endsWith(name, ".jsonl")) {
    const std::string textBytes = utf8(std::move(bytes));
    std::int64_t index = 0;
    std::size_t start = 0;
    while (start <= textBytes.size()) {
      std::size_t end = textBytes.find('\n', start);
      if (end == std::string::npos) end = textBytes.size();
      const std::string_view line(textBytes.data() + start, end - start);
      start = end + 1;
      if (text::trimWhitespacesAndNewlines(line).empty()) continue;
      const std::string id = "legacy-file:" + name + ":" + std::to_string(index++);
      try {
        JSONValue value = parse(line);
        if (kind == "character-event")
          emit(kind, id, {{"event", std::move(value)}});
        else
          emit(kind, id, evidence(id, std::move(value)));
      } catch (...) {
        absorb(kind, std::current_exception());
      }
    }
    return;
  }
  const std::string id = "legacy-file:" + name;
  JSONValue input = endsWith(name, ".json") ? parse(bytes) : JSONValue(utf8(std::move(bytes)));
  emit(kind, id, evidence(id, std::move(input)));
}

}  // namespace kw
