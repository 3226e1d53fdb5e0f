#include "features/agenthooks/AgentHookTexts.h"

#include <unicode/uchar.h>

#include <array>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "support/base/InternetDateTime.h"
#include "support/base/NativeError.h"
#include "support/json/JSONValue.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"

namespace kw {
namespace {

using text::Regex;

// The verbs a request to the user begins with, in English and Chinese
// (simplified and traditional forms).
#define KW_ACTION_VERB                                                                                          \
  "((?:(?:choose|select|pick|decide|approve|reject|confirm|provide|enter|input|retry|rerun|re-run|run|click|" \
  "open|reply|respond|upload|download|check)\\b|(?:选择|選擇|选|確認|确认|批准|拒绝|拒絕|提供|輸入|输入|重試|"  \
  "重试|運行|运行|執行|执行|點擊|点击|打開|打开|回覆|回复|上傳|上传|下載|下载|檢查|检查|決定|决定))"           \
  "[^.!?。！？\\n]*)"

// Blocks whose text is not addressed to the user: fenced code (up to the
// matching fence, or the end when unclosed), writing blocks, quoted lines.
constexpr std::array<std::string_view, 3> stripPatterns = {
    R"((?m)^[ \t]*(`{3,}|~{3,})[^\n]*\n[\s\S]*?(?:^[ \t]*\1[^\n]*(?:\n|$)|(?![\s\S])))",
    R"((?m)^[ \t]*:::writing[^\n]*\n[\s\S]*?(?:^[ \t]*:::[ \t]*(?:\n|$)|(?![\s\S])))",
    R"((?m)^[ \t]*>[^\n]*(?:\n|$))",
};

// The agent says that nothing is needed of the user.
constexpr std::array<std::string_view, 3> skipPatterns = {
    R"(\bno\s+(?:user\s+)?(?:action|input|approval)\s+(?:is\s+)?needed\b)",
    R"(\b(?:the\s+)?user\s+(?:does not|doesn't|need not|needn't)\s+need\b)",
    "(?:無需|无需|不需要|不用|毋須|毋须)(?:用戶|用户|你)",
};

// The agent asks the user to act; group 1 is the request.
constexpr std::array<std::string_view, 7> askPatterns = {
    "\\b(?:waiting for|awaiting|blocked (?:on|until)|needs?|requires?)\\s+(?:the\\s+)?user\\s*(?:to|:)\\s*" KW_ACTION_VERB,
    "\\b(?:the\\s+)?user\\s+(?:needs?|must|has to|is required to|should)\\s+(?:to\\s+)?" KW_ACTION_VERB,
    "\\byou\\s+(?:need|must|have|should)\\s+(?:to\\s+)?" KW_ACTION_VERB,
    "\\bplease\\s+" KW_ACTION_VERB,
    "\\b(?:need|require)\\s+your\\s+(?:choice|approval|input|decision)[^:;,.!?。！？\\n]*[:;,]\\s*" KW_ACTION_VERB,
    "\\buser\\s+(?:action|approval|input)\\s+(?:is\\s+)?needed\\s*:\\s*" KW_ACTION_VERB,
    "(?:等待|等候|需要|請|请)(?:用戶|用户|你)(?:來|来|去)?(?:操作|處理|处理)?\\s*[：:，,]?\\s*" KW_ACTION_VERB,
};

#undef KW_ACTION_VERB

constexpr std::string_view sentenceBreakPattern = R"((?<=[.!?。！？])\s*|\n+)";
constexpr std::string_view hostPattern = R"(^[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+$)";

// The expressions of the text rules, compiled once for the process. A
// pattern that does not compile is kept as absent: a strip or split pattern
// so missing makes every answer none, a skip or ask pattern is passed over.
struct CompiledPatterns {
  std::vector<std::optional<Regex>> strip;
  std::optional<Regex> sentenceBreak;
  std::vector<Regex> skip;
  std::vector<Regex> ask;
  std::optional<Regex> host;

  CompiledPatterns() {
    for (const auto pattern : stripPatterns) strip.push_back(Regex::tryCompile(pattern));
    sentenceBreak = Regex::tryCompile(sentenceBreakPattern);
    for (const auto pattern : skipPatterns) {
      if (auto compiled = Regex::tryCompile(pattern, Regex::caseInsensitive)) skip.push_back(std::move(*compiled));
    }
    for (const auto pattern : askPatterns) {
      if (auto compiled = Regex::tryCompile(pattern, Regex::caseInsensitive)) ask.push_back(std::move(*compiled));
    }
    host = Regex::tryCompile(hostPattern);
  }
};

const CompiledPatterns& patterns() {
  static const CompiledPatterns compiled;
  return compiled;
}

bool isLineBreak(char16_t c) {
  return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isTrimmed(UChar32 c) {
  switch (c) {
    case U'.': case U';': case U'；': case U'。': case U'！': case U'？': case U'!': case U'?':
      return true;
    default:
      return u_isUWhiteSpace(c) != 0;
  }
}

// The span without the white space, line breaks and closing punctuation
// around it.
std::u16string_view trimRequest(std::u16string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end) {
    std::size_t next = begin;
    UChar32 c;
    U16_NEXT(s.data(), next, end, c);
    if (!isTrimmed(c)) break;
    begin = next;
  }
  while (end > begin) {
    std::size_t previous = end;
    UChar32 c;
    U16_PREV(s.data(), begin, previous, c);
    if (!isTrimmed(c)) break;
    end = previous;
  }
  return s.substr(begin, end - begin);
}

// Milliseconds since 1970 of an internet date-time with or without
// fractional seconds. Seconds times 1000 in doubles would read ".123" as
// 122.99998 ms (and late years worse), so the whole seconds and the digits
// of the fraction are taken apart: both are exact.
std::optional<double> internetTimeMilliseconds(const std::string& time) {
  const auto fractional = parseInternetDateTime(time, true);
  if (!fractional) {
    const auto seconds = parseInternetDateTime(time, false);
    if (!seconds) return std::nullopt;
    return *seconds * 1000.0;
  }
  const std::size_t dot = time.find('.', time.find_first_of("Tt"));
  if (dot == std::string::npos) return *fractional * 1000.0;
  std::size_t end = dot + 1;
  while (end < time.size() && time[end] >= '0' && time[end] <= '9') ++end;
  const auto whole = parseInternetDateTime(time.substr(0, dot) + time.substr(end), false);
  if (!whole) return std::nullopt;
  double fraction = 0;
  double scale = 100;
  for (std::size_t i = dot + 1; i < end && scale >= 1; ++i, scale /= 10) fraction += (time[i] - '0') * scale;
  return *whole * 1000.0 + fraction;
}

}  // namespace

std::optional<std::string> AgentHookTexts::requestedAction(std::string_view message) {
  const CompiledPatterns& compiled = patterns();
  std::u16string text = text::toUTF16(message);
  for (const auto& strip : compiled.strip) {
    if (!strip) return std::nullopt;
    text = strip->replaceAll(std::u16string_view(text), u"");
  }
  if (!compiled.sentenceBreak) return std::nullopt;
  text = compiled.sentenceBreak->replaceAll(std::u16string_view(text), u"\n");

  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = start;
    while (stop < text.size() && !isLineBreak(text[stop])) ++stop;
    const std::u16string_view sentence(text.data() + start, stop - start);
    start = stop + 1;
    if (sentence.empty()) continue;

    bool skipped = false;
    for (const auto& skip : compiled.skip) {
      if (skip.find(sentence)) {
        skipped = true;
        break;
      }
    }
    if (skipped) continue;
    for (const auto& ask : compiled.ask) {
      const auto match = ask.firstMatch(sentence);
      if (!match) continue;
      const auto group = match->group(1);
      if (!group) continue;
      return text::toUTF8(trimRequest(sentence.substr(group->begin, group->end - group->begin)));
    }
  }
  return std::nullopt;
}

std::string AgentHookTexts::boundedWaitText(std::string_view text) {
  constexpr std::size_t limit = 160;
  return std::string(text::prefixCharactersWithinUTF16(text::prefixCharacters(text, limit), limit));
}

std::optional<std::string> AgentHookTexts::hostBundleID(const std::optional<std::string>& host) {
  if (!host) return std::nullopt;
  // The terminal names the hook script reports, from the agent's
  // environment, and the desktop-file ids Debian installs them under. The
  // two macOS terminals keep their own identifiers.
  static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
      {"Apple_Terminal", "com.apple.Terminal"},
      {"iTerm.app", "com.googlecode.iterm2"},
      {"vscode", "code.desktop"},
      {"gnome-terminal", "org.gnome.Terminal.desktop"},
      {"konsole", "org.kde.konsole.desktop"},
      {"kitty", "kitty.desktop"},
      {"alacritty", "Alacritty.desktop"},
      {"xterm", "debian-xterm.desktop"},
  };
  std::string id = *host;
  for (const auto& [alias, target] : aliases) {
    if (id == alias) {
      id = target;
      break;
    }
  }
  if (id.size() > 200) return std::nullopt;
  // ICU's "$" also matches before a final line break, so line breaks are
  // refused on their own.
  for (std::size_t i = 0; i < id.size();) {
    const char32_t c = text::nextScalar(id, i);
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return std::nullopt;
  }
  const auto& pattern = patterns().host;
  if (!pattern || !pattern->find(std::string_view(id))) return std::nullopt;
  return id;
}

double AgentHookTexts::eventTimestamp(const JSONValue& event, double nowMilliseconds) {
  double value = nowMilliseconds;
  const JSONValue* occurredAt = nullptr;
  if (const auto* members = event.object()) {
    if (const auto found = members->find("occurredAt"); found != members->end()) occurredAt = &found->second;
  }
  if (occurredAt != nullptr && occurredAt->isNumber()) {
    value = *occurredAt->number();
  } else if (occurredAt != nullptr && occurredAt->isString()) {
    if (const auto milliseconds = internetTimeMilliseconds(occurredAt->text())) value = *milliseconds;
  }
  constexpr double latest = 253402300799999.0;  // 9999-12-31T23:59:59.999Z
  if (!std::isfinite(value) || value < 0 || value > latest) throw NativeError("invalid_hook_time");
  return std::floor(value);
}

}  // namespace kw
