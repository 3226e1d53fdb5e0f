#include "support/text/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "support/text/Text.h"

namespace kw::text {

struct Regex::Compiled {
  std::string source;
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

uint32_t icuFlags(unsigned options) {
  uint32_t flags = 0;
  if (options & Regex::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & Regex::dotMatchesLineBreaks) flags |= UREGEX_DOTALL;
  if (options & Regex::multiline) flags |= UREGEX_MULTILINE;
  if (options & Regex::unixLines) flags |= UREGEX_UNIX_LINES;
  return flags;
}

// A read-only UnicodeString over the caller's buffer; no copy.
icu::UnicodeString alias(std::u16string_view s) {
  return icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));
}

RegexMatch currentMatch(const icu::RegexMatcher& m) {
  UErrorCode status = U_ZERO_ERROR;
  RegexMatch match;
  match.span = {static_cast<std::size_t>(m.start(status)), static_cast<std::size_t>(m.end(status))};
  int32_t n = m.groupCount();
  match.groups.reserve(static_cast<std::size_t>(n));
  for (int32_t g = 1; g <= n; ++g) {
    int32_t b = m.start(g, status);
    if (b < 0) {
      match.groups.emplace_back();
    } else {
      match.groups.push_back(RegexSpan{static_cast<std::size_t>(b), static_cast<std::size_t>(m.end(g, status))});
    }
  }
  return match;
}

}  // namespace

std::optional<RegexSpan> RegexMatch::group(std::size_t number) const {
  if (number == 0) return span;
  if (number > groups.size()) return std::nullopt;
  return groups[number - 1];
}

Regex::Regex(std::string_view pattern, unsigned options) {
  std::string error;
  auto r = tryCompile(pattern, options, &error);
  if (!r) throw RegexError(error);
  compiled_ = std::move(r->compiled_);
}

std::optional<Regex> Regex::tryCompile(std::string_view pattern, unsigned options, std::string* error) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse{};
  std::u16string source = toUTF16(pattern);
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(alias(source), icuFlags(options), parse, status));
  if (U_FAILURE(status) || !compiled) {
    if (error) {
      *error = std::string("invalid regular expression (") + u_errorName(status) + ") at line " +
               std::to_string(parse.line) + ", offset " + std::to_string(parse.offset) + ": " + std::string(pattern);
    }
    return std::nullopt;
  }
  auto c = std::make_shared<Compiled>();
  c->source = std::string(pattern);
  c->pattern = std::move(compiled);
  Regex r(std::move(c));
  return r;
}

Regex::Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

const std::string& Regex::pattern() const { return compiled_->source; }

std::size_t Regex::groupCount() const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(status));
  return m ? static_cast<std::size_t>(m->groupCount()) : 0;
}

bool Regex::find(std::u16string_view subject) const { return firstMatch(subject).has_value(); }

std::optional<RegexMatch> Regex::firstMatch(std::u16string_view subject, std::size_t from) const {
  if (from > subject.size()) return std::nullopt;
  auto input = alias(subject);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return std::nullopt;
  if (!m->find(static_cast<int64_t>(from), status) || U_FAILURE(status)) return std::nullopt;
  return currentMatch(*m);
}

std::vector<RegexMatch> Regex::allMatches(std::u16string_view subject) const {
  std::vector<RegexMatch> out;
  auto input = alias(subject);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return out;
  while (m->find(status) && U_SUCCESS(status)) out.push_back(currentMatch(*m));
  return out;
}

bool Regex::matchesWhole(std::u16string_view subject) const {
  auto input = alias(subject);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return false;
  bool r = m->matches(status);
  return U_SUCCESS(status) && r;
}

std::u16string Regex::replaceAll(std::u16string_view subject, std::u16string_view replacement) const {
  auto input = alias(subject);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return std::u16string(subject);
  icu::UnicodeString out = m->replaceAll(alias(replacement), status);
  // A match that fails part way (such as a backtracking limit) leaves the
  // text as it was rather than half replaced.
  if (U_FAILURE(status)) return std::u16string(subject);
  return std::u16string(out.getBuffer(), static_cast<std::size_t>(out.length()));
}

bool Regex::find(std::string_view subject) const { return find(std::u16string_view(toUTF16(subject))); }

bool Regex::matchesWhole(std::string_view subject) const { return matchesWhole(std::u16string_view(toUTF16(subject))); }

std::optional<std::vector<std::optional<std::string>>> Regex::captures(std::string_view subject) const {
  std::u16string s = toUTF16(subject);
  auto match = firstMatch(std::u16string_view(s));
  if (!match) return std::nullopt;
  std::vector<std::optional<std::string>> texts;
  for (std::size_t g = 0; g <= match->groups.size(); ++g) {
    auto span = match->group(g);
    if (!span) {
      texts.emplace_back();
    } else {
      texts.push_back(toUTF8(std::u16string_view(s).substr(span->begin, span->end - span->begin)));
    }
  }
  return texts;
}

std::string Regex::replaceAll(std::string_view subject, std::string_view replacement) const {
  std::u16string s = toUTF16(subject);
  std::u16string r = toUTF16(replacement);
  return toUTF8(replaceAll(std::u16string_view(s), std::u16string_view(r)));
}

}  // namespace kw::text
