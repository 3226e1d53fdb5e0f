#include "character/director/PetSpeechExpressions.h"

#include <algorithm>
#include <optional>
#include <set>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "character/behaviour/PetBodyRules.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

using kw::text::Regex;

const Regex& sentencePattern() {
  static const Regex pattern("[^。.!?！？\\n]*(?:\\.{3}[^。.!?！？\\n]*)*(?:[。.!?！？\\n]+|$)[\"'”」』]*");
  return pattern;
}
const Regex& ellipsisPattern() {
  static const Regex pattern("…|\\.{3}");
  return pattern;
}
const Regex& questionEndPattern() {
  static const Regex pattern("[?？][\\s\"'”」』]*$");
  return pattern;
}
const Regex& questionMarkPattern() {
  static const Regex pattern("[?？]");
  return pattern;
}
const Regex& exclaimEndPattern() {
  static const Regex pattern("[!！][\\s\"'”」』]*$");
  return pattern;
}
const Regex& exclaimMarkPattern() {
  static const Regex pattern("[!！]");
  return pattern;
}
const Regex& exclaimOrSpacePattern() {
  static const Regex pattern("[!！\\s]");
  return pattern;
}

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Candidate {
  std::string name;
  std::size_t index = 0;
  int priority = 0;
};

bool isLowerASCII(char16_t c) { return c >= u'a' && c <= u'z'; }
bool isASCIILetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

std::u16string lowerCased(const std::u16string& text) {
  icu::UnicodeString s(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  icu::UnicodeString lower(s);
  lower.toLower(icu::Locale::getRoot());
  return std::u16string(reinterpret_cast<const char16_t*>(lower.getBuffer()), static_cast<std::size_t>(lower.length()));
}

bool overlaps(const Range& a, const std::vector<Range>& ranges) {
  for (const Range& r : ranges) {
    if (a.begin < r.end && r.begin < a.end) return true;
  }
  return false;
}

// The scalars of `text` before UTF-16 offset `unit`.
std::size_t scalarsBefore(const std::u16string& text, std::size_t unit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < unit && i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xDC00 && c <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) continue;
    ++count;
  }
  return count;
}

std::optional<std::size_t> firstMatch(const Regex& pattern, const std::u16string& subject) {
  auto match = pattern.firstMatch(subject);
  if (!match) return std::nullopt;
  return match->span.begin;
}

}  // namespace

std::vector<std::pair<std::string, double>> petSpeechExpressions(const PetBodyRules& rules, const std::string& text,
                                                                 const std::string& mood) {
  const auto& speech = rules.expressionRules.speech;
  const auto& sadMoods = rules.expressionRules.sadMoods;
  const std::u16string whole = kw::text::toUTF16(text);
  const double totalScalars = static_cast<double>(std::max<std::size_t>(scalarsBefore(whole, whole.size()), 1));
  std::vector<std::pair<std::string, double>> result;

  auto punctuation = [&](const std::string& key) -> std::optional<std::string> {
    auto it = speech.punctuation.find(key);
    if (it == speech.punctuation.end()) return std::nullopt;
    return it->second;
  };

  for (const auto& match : sentencePattern().allMatches(whole)) {
    if (match.span.end == match.span.begin) continue;
    const bool atStart = match.span.begin == 0;
    const std::u16string sentence = whole.substr(match.span.begin, match.span.end - match.span.begin);
    const std::u16string lower = lowerCased(sentence);
    std::vector<Range> claimed;
    std::vector<Range> hesitant;
    std::vector<Candidate> candidates;

    for (const auto& word : speech.words) {
      std::vector<Range> hits;
      for (const auto* list : {&word.zh, &word.en, &word.ja}) {
        for (const std::string& phraseText : *list) {
          if (phraseText.empty()) continue;
          const std::u16string phrase = kw::text::toUTF16(phraseText);
          const bool letter = isASCIILetter(phrase[0]);
          std::size_t from = 0;
          while (true) {
            const std::size_t at = lower.find(phrase, from);
            if (at == std::u16string::npos) break;
            const Range hit{at, at + phrase.size()};
            from = hit.end;
            if (letter && ((hit.begin > 0 && isLowerASCII(lower[hit.begin - 1])) ||
                           (hit.end < lower.size() && isLowerASCII(lower[hit.end])))) {
              continue;
            }
            if (overlaps(hit, claimed)) continue;
            hits.push_back(hit);
          }
        }
      }
      if (!word.hesitant.value_or(false)) {
        if (hits.empty()) continue;
        std::size_t smallest = hits.front().begin;
        for (const Range& hit : hits) smallest = std::min(smallest, hit.begin);
        candidates.push_back({word.action, smallest, 0});
        claimed.insert(claimed.end(), hits.begin(), hits.end());
        continue;
      }
      bool found = false;
      if (word.repeated) {
        for (const char* language : {"zh", "en", "ja"}) {
          auto list = word.repeated->find(language);
          if (list == word.repeated->end()) continue;
          for (const std::string& phraseText : list->second) {
            if (phraseText.empty()) continue;
            const std::u16string phrase = kw::text::toUTF16(phraseText);
            const std::size_t at = lower.find(phrase);
            if (at == std::u16string::npos) continue;
            candidates.push_back({word.action, at, 0});
            hesitant.push_back({at, at + phrase.size()});
            found = true;
            break;
          }
          if (found) break;
        }
      }
      if (!found && ellipsisPattern().find(std::u16string_view(sentence))) {
        for (const Range& hit : hits) {
          const std::string before = kw::text::toUTF8(std::u16string_view(lower).substr(0, hit.begin));
          bool onlySpace = true;
          std::size_t i = 0;
          while (i < before.size()) {
            if (!kw::text::isWhitespaceOrNewline(kw::text::nextScalar(before, i))) onlySpace = false;
          }
          if (onlySpace) {
            candidates.push_back({word.action, 0, 0});
            break;
          }
        }
      }
    }

    if (auto at = firstMatch(ellipsisPattern(), sentence)) {
      const bool sad = std::find(sadMoods.begin(), sadMoods.end(), mood) != sadMoods.end();
      auto name = sad && punctuation("sadEllipsis") ? punctuation("sadEllipsis") : punctuation("ellipsis");
      if (name) candidates.push_back({*name, *at, 1});
    }
    if (questionEndPattern().find(std::u16string_view(sentence))) {
      auto name = punctuation("question");
      auto at = firstMatch(questionMarkPattern(), sentence);
      if (name && at) candidates.push_back({*name, *at, 1});
    }
    if (exclaimEndPattern().find(std::u16string_view(sentence))) {
      const auto at = firstMatch(exclaimMarkPattern(), sentence);
      bool exclaim = true;
      if (atStart) {
        const std::u16string stripped = exclaimOrSpacePattern().replaceAll(sentence, u"");
        exclaim = static_cast<std::int64_t>(scalarsBefore(stripped, stripped.size())) > speech.shortExclamation;
      }
      if (exclaim) {
        auto name = punctuation("exclaim");
        if (name && at) candidates.push_back({*name, *at, 1});
      } else if (auto name = punctuation("startled")) {
        candidates.push_back({*name, 0, 1});
      }
    }

    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.index != b.index) return a.index < b.index;
      return a.priority < b.priority;
    });
    std::set<std::string> used;
    for (const Candidate& candidate : candidates) {
      bool inside = false;
      for (const Range& range : hesitant) {
        if (candidate.index > range.begin && candidate.index < range.end) inside = true;
      }
      if (inside || used.count(candidate.name)) continue;
      if (static_cast<std::int64_t>(used.size()) >= speech.maximum) continue;
      used.insert(candidate.name);
      const std::size_t before = scalarsBefore(whole, match.span.begin + candidate.index);
      result.emplace_back(candidate.name, static_cast<double>(before) / totalScalars);
    }
  }
  return result;
}

}  // namespace kw
