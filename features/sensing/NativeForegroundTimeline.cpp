#include "features/sensing/NativeForegroundTimeline.h"

#include <algorithm>
#include <cmath>

#include "features/sensing/NativeOcrRedactor.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

struct TitleRule {
  text::Regex pattern;
  std::u16string_view template_;
};

// Compiled once: every foreground reading runs them.
const std::vector<TitleRule>& titleRules() {
  static const std::vector<TitleRule> rules = [] {
    constexpr unsigned ci = text::Regex::caseInsensitive;
    std::vector<TitleRule> made;
    // A web or FTP address becomes its host.
    made.push_back({text::Regex(R"(\b(?:https?|ftp)://([^/\s?#:]+)[^\s]*)", ci), u"$1"});
    // A file URL becomes its last component.
    made.push_back({text::Regex(R"(\bfile://(?:[^\s/]*/)*([^\s/]+))", ci), u"$1"});
    // A POSIX path becomes its last component; what stands before it stays.
    made.push_back({text::Regex(R"((^|[\s(\["'“「:])(?:~/|/)(?:[^/\s]+/)+([^/\s]+))", ci), u"$1$2"});
    // So does a Windows drive path.
    made.push_back({text::Regex(R"((^|[\s(\["'“「:])[A-Za-z]:\\(?:[^\\\s]+\\)+([^\\\s]+))", ci), u"$1$2"});
    return made;
  }();
  return rules;
}

const text::Regex& longNumber() {
  static const text::Regex regex(R"((?<![0-9])[0-9]{6,}(?![0-9]))");
  return regex;
}

const text::Regex& whiteSpaceRun() {
  static const text::Regex regex(R"(\s+)");
  return regex;
}

}  // namespace

std::optional<std::string> NativeWindowTitleRedactor::redact(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  const std::string_view trimmed = text::trimWhitespacesAndNewlines(*title);
  if (trimmed.empty() || trimmed.size() > mostTitleBytes) return std::nullopt;
  std::u16string units = text::toUTF16(trimmed);
  for (const TitleRule& rule : titleRules()) units = rule.pattern.replaceAll(units, rule.template_);
  std::string redacted = NativeOcrRedactor::redact(text::toUTF8(units));
  redacted = longNumber().replaceAll(redacted, "[REDACTED_NUMBER]");
  redacted = whiteSpaceRun().replaceAll(redacted, " ");
  const std::string_view result = text::trimWhitespaces(redacted);
  if (result.empty()) return std::nullopt;
  return truncated(result, mostRedactedUnits);
}

std::string NativeWindowTitleRedactor::truncated(std::string_view text, std::size_t maximum) {
  return text::truncated(text, maximum);
}

std::optional<NativeForegroundFact> NativeForegroundTimeline::observe(const std::optional<Identity>& identity,
                                                                      std::int64_t now) {
  if (current && identity && current->identity == *identity) return std::nullopt;
  std::optional<NativeForegroundFact> fact;
  if (current) {
    const Entry ended = std::move(*current);
    current.reset();
    if (ended.since < now) fact = NativeForegroundFact::make(makeUUID(), now, ended.since, now, ended.identity);
  }
  if (identity) current = Entry{*identity, now};
  return fact;
}

std::optional<NativeIdleFact> NativeIdleIntervals::observe(std::int64_t now, double idleSec, bool split) {
  if (!enabledAt || !std::isfinite(idleSec) || idleSec < 0 || now < *enabledAt) return std::nullopt;
  // The reading cannot reach back before 1970; clamping first keeps the
  // conversion inside the integer range.
  const double clamped = std::min(std::floor(idleSec * 1000.0), static_cast<double>(now));
  const std::int64_t idleMilliseconds = exactInt64(clamped).value_or(now);
  const std::int64_t inputAt = std::max(now - idleMilliseconds, *enabledAt);
  const std::int64_t previous = lastInput.value_or(inputAt);

  const bool newInput = inputAt - previous > inputJitterMilliseconds;
  std::int64_t end = 0;
  if (newInput) {
    end = inputAt;
  } else if (split) {
    end = now;
  } else {
    if (!lastInput) lastInput = inputAt;
    return std::nullopt;
  }

  std::optional<NativeIdleFact> fact;
  std::optional<std::int64_t> nextCursor = cursor;
  if (end - previous >= shortestIdleMilliseconds) {
    const std::int64_t start = cursor.value_or(previous);
    if (start < end) {
      fact = NativeIdleFact::make(makeUUID(), now, start, end);
      nextCursor = end;
    }
  }
  cursor = nextCursor;
  if (newInput) {
    lastInput = inputAt;
    cursor.reset();
  } else if (!lastInput) {
    lastInput = inputAt;
  }
  return fact;
}

}  // namespace kw
