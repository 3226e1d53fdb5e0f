#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/base/CodedError.h"

namespace kw::text {

class RegexError : public std::runtime_error, public CodedError {
 public:
  using std::runtime_error::runtime_error;
  std::string_view failureKind() const noexcept override { return "regexerror"; }
};

// A span of the subject in UTF-16 units.
struct RegexSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const RegexSpan&, const RegexSpan&) = default;
};

// One match: the whole match and each capture group, in UTF-16 units of the
// subject. A group that took no part in the match is absent.
struct RegexMatch {
  RegexSpan span;
  std::vector<std::optional<RegexSpan>> groups;  // groups[0] is group 1

  std::optional<RegexSpan> group(std::size_t number) const;  // 0 = whole match
};

// An ICU regular expression, compiled once and shared: copies share the
// compiled pattern, and every call makes its own matcher, so one Regex can
// be used from several threads at once.
class Regex {
 public:
  enum Option : unsigned {
    none = 0,
    caseInsensitive = 1u << 0,
    dotMatchesLineBreaks = 1u << 1,
    multiline = 1u << 2,
    // Only U+000A ends a line for ".", "^" and "$".
    unixLines = 1u << 3,
  };

  // Throws RegexError naming the problem and its position.
  explicit Regex(std::string_view pattern, unsigned options = none);
  static std::optional<Regex> tryCompile(std::string_view pattern, unsigned options = none,
                                         std::string* error = nullptr);

  const std::string& pattern() const;
  std::size_t groupCount() const;

  // On UTF-16 subjects; offsets are UTF-16 units.
  bool find(std::u16string_view subject) const;
  // Leftmost match starting at or after `from`; text before `from` still
  // counts for look-behind and boundaries.
  std::optional<RegexMatch> firstMatch(std::u16string_view subject, std::size_t from = 0) const;
  std::vector<RegexMatch> allMatches(std::u16string_view subject) const;
  bool matchesWhole(std::u16string_view subject) const;
  // Every non-overlapping match replaced; in the replacement "$n" is group n
  // and a backslash makes the next character literal.
  std::u16string replaceAll(std::u16string_view subject, std::u16string_view replacement) const;

  // On UTF-8 subjects (converted once per call).
  bool find(std::string_view subject) const;
  bool matchesWhole(std::string_view subject) const;
  // The texts of group 0 and each group of the first match; an empty optional
  // for a group that took no part.
  std::optional<std::vector<std::optional<std::string>>> captures(std::string_view subject) const;
  std::string replaceAll(std::string_view subject, std::string_view replacement) const;

 private:
  struct Compiled;
  explicit Regex(std::shared_ptr<const Compiled> compiled);
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace kw::text
