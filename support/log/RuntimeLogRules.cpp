#include "support/log/RuntimeLogRules.h"

#include <cmath>

#include "support/base/UUID.h"
#include "support/text/Text.h"

namespace kw::runtimelog {

namespace {

bool isDigits(std::string_view text) noexcept {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// YYYY-MM-DDTHH:MM:SS, then an optional fraction of 1 to 9 digits, then "Z".
bool isRecordTime(std::string_view t) noexcept {
  if (t.size() < 20 || t.back() != 'Z') return false;
  if (!isDigits(t.substr(0, 4)) || t[4] != '-' || !isDigits(t.substr(5, 2)) || t[7] != '-' ||
      !isDigits(t.substr(8, 2)) || t[10] != 'T' || !isDigits(t.substr(11, 2)) || t[13] != ':' ||
      !isDigits(t.substr(14, 2)) || t[16] != ':' || !isDigits(t.substr(17, 2))) {
    return false;
  }
  std::string_view fraction = t.substr(19, t.size() - 20);
  if (fraction.empty()) return true;
  return fraction[0] == '.' && fraction.size() >= 2 && fraction.size() <= 10 && isDigits(fraction.substr(1));
}

bool isIntegral(double d) noexcept { return std::isfinite(d) && std::trunc(d) == d; }

}  // namespace

std::optional<int> levelNumber(std::string_view name) noexcept {
  if (name == "debug") return 20;
  if (name == "info") return 30;
  if (name == "warn") return 40;
  if (name == "error") return 50;
  return std::nullopt;
}

bool isSymbolText(std::string_view text, std::size_t maxLength) noexcept {
  if (text.empty() || text.size() > maxLength) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool isSafeID(std::string_view text) noexcept {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool fieldSurvives(std::string_view key, const JSONValue& value) {
  const std::string* s = value.string();
  std::optional<double> n = value.number();
  if (key == "event" || key == "route" || key == "status" || key == "code" || key == "causeCode" || key == "kind" ||
      key == "stage" || key == "mode" || key == "reason") {
    return s && isSymbolText(*s, 120);
  }
  if (key == "operationId" || key == "runtimeId") return s && isSafeID(*s);
  if (key == "requestId") return s && isUUIDText(*s);
  if (key == "durationMs" || key == "maxDurationMs") return n && std::isfinite(*n) && *n >= 0;
  if (key == "count") return n && isIntegral(*n) && *n > 0;
  if (key == "httpStatus") return n && isIntegral(*n) && *n >= 100 && *n <= 599;
  if (key == "idempotencyKey") return s && isSymbolText(*s, 512);
  if (key == "outcomeUnknown") return value.isBool();
  if (key == "entry") return s && text::isOneOf(*s, {"tap", "summon", "moved"});
  if (key == "outcome") {
    return s && text::isOneOf(*s, {"enqueued", "nothing_to_say", "cooldown", "in_flight", "onboarding_quiet", "busy",
                                   "daily_limit", "reaction", "ignored_speaking", "below_threshold", "network_error"});
  }
  if (key == "method") return s && text::isOneOf(*s, {"GET", "POST", "DELETE", "PUT", "PATCH", "HEAD", "OPTIONS"});
  if (key == "decision") return s && text::isOneOf(*s, {"speak", "skip", "reroute", "expire"});
  return false;
}

JSONValue::Object cleanFields(const JSONValue::Object& fields) {
  JSONValue::Object kept;
  for (const auto& [key, value] : fields) {
    if (fieldSurvives(key, value)) kept.emplace_hint(kept.end(), key, value);
  }
  return kept;
}

bool isValidEntry(const JSONValue& entry, std::string_view source) {
  const JSONValue::Object* members = entry.object();
  if (!members || members->empty()) return false;
  const JSONValue* entrySource = entry.find("source");
  if (!entrySource || !entrySource->string() || *entrySource->string() != source) return false;
  const JSONValue* time = entry.find("time");
  if (!time || !time->string() || !isRecordTime(*time->string())) return false;
  const JSONValue* label = entry.find("levelLabel");
  std::optional<int> number = label && label->string() ? levelNumber(*label->string()) : std::nullopt;
  if (!number) return false;
  const JSONValue* level = entry.find("level");
  if (!level || !level->number() || *level->number() != *number) return false;
  const JSONValue* event = entry.find("event");
  const JSONValue* runtimeId = entry.find("runtimeId");
  if (!event || !event->isString() || !runtimeId || !runtimeId->isString()) return false;
  for (const auto& [key, value] : *members) {
    if (key == "time" || key == "source" || key == "level" || key == "levelLabel") continue;
    if (!fieldSurvives(key, value)) return false;
  }
  return true;
}

}  // namespace kw::runtimelog
