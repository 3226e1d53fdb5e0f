#include "backend/clientrules/TextRules.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "backend/clientrules/ErrorReply.h"
#include "backend/clientrules/RecordFields.h"
#include "backend/clientrules/TextPattern.h"
#include "support/base/Numeric.h"
#include "support/json/JSON.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw::clientrules::text {

namespace ustr = ::kw::text;
using ustr::Regex;

namespace {

// The marks that end or pause a sentence, inside a character class.
#define KW_MARKS "，。！？；：,.!?"

// Every pattern of the rules, compiled once per process.
struct Patterns {
  Regex openTag = rx("(?i)<([a-z][a-z0-9_:-]*)(?:\\s+[^<>]*)?>");
  Regex anyTag = rx("(?i)</?[a-z][a-z0-9_:-]*(?:\\s+[^<>]*)?>");
  Regex markdownLink = rx("\\[([^\\]]+)\\]\\((https?://[^)]+)\\)");
  Regex bareAddress = rx("https?://\\S+");
  Regex markup = rx("[*_`#>~]+");
  Regex ruleLine = rx("--+|==+|__+");
  // A list number at an ASCII word boundary. Before a digit that boundary is
  // exactly "no ASCII letter, digit or underscore just before", so a Chinese
  // character before the number counts as a boundary (ICU's own \b would
  // see a word character there).
  Regex listNumber = rx("(?<![A-Za-z0-9_])[0-9]+\\.\\s+");
  Regex ellipsisLine = rx("(?m)^[ \\t]*(?:[…⋯]+|\\.{2,})[ \\t]*$");
  Regex markAtLineEnd = rx("([" KW_MARKS "])\\s*[\\r\\n]+");
  Regex paragraphBreak = rx("\\n{2,}");
  Regex spaceBeforeMark = rx("\\s+([" KW_MARKS "])");
  Regex markRun = rx("([" KW_MARKS "]){2,}");
  // "$" must match only at the very end of the text; ICU's "$" would also
  // match before a final line terminator, so the end is written "\z".
  Regex edges = rx("^[" KW_MARKS "\\s]+|\\s+\\z");
  Regex spaceRun = rx("\\s+");
  Regex asciiLetter = rx("[A-Za-z]");
  Regex eastAsian = rx("[\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Hangul}]");
  Regex word = rx("[\\p{L}\\p{N}\\p{M}]+(?:['’][\\p{L}\\p{N}\\p{M}]+)*");
  // The trailing marks, matched against one whole character.
  Regex trailingMark = rx("[\\s，。！？；：、,.!?;:)\"'”’）】》…⋯～~—-]+");
};

#undef KW_MARKS

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

// Calls f(scalar, begin, end) for each scalar of a UTF-16 text.
template <typename F>
void forEachScalar(std::u16string_view s, F&& f) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t begin = i;
    char32_t c = s[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    }
    f(c, begin, i);
  }
}

char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// First occurrence of `needle` at or after `from`, ASCII letters folded.
std::size_t findFolded(std::u16string_view hay, std::u16string_view needle, std::size_t from) {
  if (needle.size() > hay.size()) return std::u16string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < needle.size() && same; ++j) same = asciiLower(hay[i + j]) == asciiLower(needle[j]);
    if (same) return i;
  }
  return std::u16string_view::npos;
}

// Paired elements of any name go with their content; the first closing tag
// of the same name ends an element (nesting is not tracked). An opening tag
// that is never closed stays for the next step.
std::u16string removePairedElements(std::u16string_view s) {
  const Regex& open = patterns().openTag;
  std::u16string out;
  std::size_t scan = 0;
  // Searches only move forward, so where a closing tag was (or was not)
  // found stays true for later searches: many unclosed tags of one name
  // (a reply full of <br>) then cost one scan, not one each.
  std::map<std::u16string, std::size_t> nextClose;
  while (true) {
    auto m = open.firstMatch(s, scan);
    if (!m) {
      out.append(s.substr(scan));
      return out;
    }
    auto name = *m->group(1);
    std::u16string closing = u"</";
    closing.append(s.substr(name.begin, name.end - name.begin));
    closing.append(u">");
    std::u16string key = closing;
    for (auto& c : key) c = asciiLower(c);
    std::size_t close;
    auto known = nextClose.find(key);
    if (known != nextClose.end() && (known->second == std::u16string_view::npos || known->second >= m->span.end)) {
      close = known->second;
    } else {
      close = findFolded(s, closing, m->span.end);
      nextClose[key] = close;
    }
    if (close != std::u16string_view::npos) {
      out.append(s.substr(scan, m->span.begin - scan));
      out.push_back(u' ');
      scan = close + closing.size();
    } else {
      out.append(s.substr(scan, m->span.end - scan));
      scan = m->span.end;
    }
  }
}

bool isPictograph(char32_t c) {
  return c == 0xFE0E || c == 0xFE0F || c == 0x200D || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x1F000 && c <= 0x1FAFF);
}

std::u16string removePictographs(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  forEachScalar(s, [&](char32_t c, std::size_t b, std::size_t e) {
    if (!isPictograph(c)) out.append(s.substr(b, e - b));
  });
  return out;
}

std::u16string replaceChar(std::u16string_view s, char16_t from, std::u16string_view to) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c == from) {
      out.append(to);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One pass per bracket pair: everything from an opening bracket to its
// matching close goes; a stray closing bracket stays.
std::u16string removeBracketed(std::u16string_view s, char16_t open, char16_t close) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t depth = 0;
  for (char16_t c : s) {
    if (c == open) {
      ++depth;
    } else if (c == close && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out.push_back(c);
    }
  }
  return out;
}

std::u16string_view trimmed(std::u16string_view s, ustr::ScalarPredicate drop) {
  std::size_t begin = 0, end = s.size();
  // Every character of both white-space sets lies in the basic plane.
  while (begin < end && drop(s[begin])) ++begin;
  while (end > begin && drop(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

std::string speak(std::string_view input) {
  const Patterns& p = patterns();
  std::u16string s = ustr::toUTF16(input);
  s = strip(s, "intent");
  s = strip(s, "aside");
  s = removePairedElements(s);
  s = replace(s, p.anyTag, u" ");
  s = replace(s, p.markdownLink, u"$1");
  s = replace(s, p.bareAddress, u"");
  s = removePictographs(s);
  s = replace(s, p.markup, u" ");
  s = replace(s, p.ruleLine, u" ");
  s = replaceChar(s, u'|', u"，");
  s = replace(s, p.listNumber, u"");
  s = removeBracketed(s, u'（', u'）');
  s = removeBracketed(s, u'(', u')');
  s = removeBracketed(s, u'【', u'】');
  s = removeBracketed(s, u'[', u']');
  s = replace(s, p.ellipsisLine, u"");
  s = replace(s, p.markAtLineEnd, u"$1 ");
  s = replace(s, p.paragraphBreak, u"。 ");
  s = replaceChar(s, u'\n', u"， ");
  s = replace(s, p.spaceBeforeMark, u"$1");
  s = replace(s, p.markRun, u"$1");
  s = replace(s, p.edges, u"");
  s = replace(s, p.spaceRun, u" ");
  return ustr::toUTF8(trimmed(s, isScriptWhitespace));
}

SplitResult split(std::string_view input) {
  std::u16string s = strip(ustr::toUTF16(input), "intent");
  SplitResult r;
  if (auto e = firstElement(s, "aside")) {
    auto content = std::u16string_view(s).substr(e->contentBegin, e->contentEnd - e->contentBegin);
    r.asideText = ustr::toUTF8(trimmed(content, ustr::isUnicodeWhiteSpace));
  }
  std::u16string display = strip(s, "aside");
  r.displayText = ustr::toUTF8(trimmed(display, ustr::isUnicodeWhiteSpace));
  return r;
}

namespace {

// Reveal points of Latin-script text: after each word and the marks that
// follow it, never after the white space before the next word.
std::vector<std::size_t> wordPoints(std::u16string_view s) {
  auto words = patterns().word.allMatches(s);
  std::vector<std::size_t> points;
  points.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::size_t wordEnd = words[i].span.end;
    std::size_t stretchEnd = i + 1 < words.size() ? words[i + 1].span.begin : s.size();
    std::size_t end = 0;
    forEachScalar(s.substr(wordEnd, stretchEnd - wordEnd), [&](char32_t c, std::size_t, std::size_t e) {
      if (!ustr::isUnicodeWhiteSpace(c)) end = e;
    });
    points.push_back(wordEnd + end);
  }
  return points;
}

// Where each reveal step ends, as byte offsets into the UTF-8 text: step k
// shows the text up to ends[k - 1]. Latin-script text steps by words, any
// other by characters, and the bubble then never stops just before a closing
// mark or a pause.
std::vector<std::size_t> revealEnds(std::string_view text) {
  const Patterns& p = patterns();
  std::u16string s = ustr::toUTF16(text);
  bool byWord = p.asciiLetter.find(std::u16string_view(s)) && !p.eastAsian.find(std::u16string_view(s));
  std::vector<std::size_t> ends;
  if (byWord) {
    // Word points are UTF-16 offsets; one pass maps them to bytes.
    std::vector<std::size_t> bytes(s.size() + 1, 0);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      bytes[i] = offset;
      char16_t unit = s[i];
      if (unit < 0x80) {
        offset += 1;
      } else if (unit < 0x800) {
        offset += 2;
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        offset += 4;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // the low half of a pair: its bytes were counted with the high half
      } else {
        offset += 3;
      }
    }
    bytes[s.size()] = offset;
    for (std::size_t point : wordPoints(s)) ends.push_back(bytes[point]);
    return ends;
  }
  std::vector<std::size_t> boundaries = ustr::characterBoundaries(text);
  ends.reserve(boundaries.size());
  for (std::size_t index = 0; index < boundaries.size(); ++index) {
    std::size_t shown = index;
    while (shown + 1 < boundaries.size()) {
      std::string_view next = text.substr(boundaries[shown], boundaries[shown + 1] - boundaries[shown]);
      if (!p.trailingMark.matchesWhole(next)) break;
      ++shown;
    }
    ends.push_back(boundaries[shown]);
  }
  return ends;
}

}  // namespace

std::string reveal(std::string_view text, double progress) {
  if (progress <= 0) return {};
  if (progress >= 1) return std::string(text);
  std::vector<std::size_t> ends = revealEnds(text);
  if (ends.empty()) return {};
  double n = static_cast<double>(ends.size());
  auto k = clampedInt64(std::ceil(progress * n), 0, static_cast<std::int64_t>(ends.size()));
  if (k == 0) return {};
  return std::string(text.substr(0, ends[static_cast<std::size_t>(k - 1)]));
}

std::vector<std::string> revealSteps(std::string_view text) {
  std::vector<std::string> steps;
  for (std::size_t end : revealEnds(text)) {
    std::string_view step = text.substr(0, end);
    if (!step.empty() && (steps.empty() || steps.back() != step)) steps.emplace_back(step);
  }
  if (steps.empty() || steps.back() != text) steps.emplace_back(text);
  return steps;
}

Input readInput(std::string_view json) {
  auto doc = tryParseJSON(json, JSONReadOptions::strict(127));
  if (!doc) reject();
  RecordFields f(*doc);
  const std::string rule = f.requiredString("rule");
  Input in;
  if (rule == "reveal") {
    Reveal r;
    r.text = f.requiredString("text");
    r.progress = asDouble(f.required("progress"));
    in = std::move(r);
  } else if (rule == "split") {
    in = Split{f.requiredString("text")};
  } else if (rule == "speak") {
    in = Speak{f.requiredString("text")};
  } else {
    reject();
  }
  f.finish();
  return in;
}

namespace {

std::string encode(const Input& in) {
  JSONStreamWriter w;
  w.beginObject();
  if (auto* r = std::get_if<Reveal>(&in)) {
    w.key("visible").string(reveal(r->text, r->progress));
  } else if (auto* sp = std::get_if<Split>(&in)) {
    SplitResult result = split(sp->text);
    w.key("asideText").string(result.asideText);
    w.key("displayText").string(result.displayText);
  } else {
    w.key("text").string(speak(std::get<Speak>(in).text));
  }
  w.endObject();
  return std::move(w).str();
}

}  // namespace

std::string textRules(std::string_view json) {
  Input in;
  try {
    in = readInput(json);
  } catch (const InvalidInput&) {
    return std::string(kErrorReply);
  }
  return encode(in);
}

}  // namespace kw::clientrules::text
