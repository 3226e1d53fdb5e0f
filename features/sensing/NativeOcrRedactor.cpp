#include "features/sensing/NativeOcrRedactor.h"

#include <array>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "support/base/NativeError.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"

namespace {

// What a text must hold for a rule to match at all: most text holds no
// secret, and a rule that cannot match is not run (a regular expression
// costs far more than a scan of the text).
enum class Needs {
  nothing,
  separator,        // one of : ： = ＝
  cjkPasswordWord,  // 密码 密碼 口令 パスワード
  fourDigits,       // four ASCII digits in a row
  codeWord,         // four ASCII digits in a row and a word of a one-time code
  phoneNumber,      // a chain of seven ASCII digits
  socialSecurity,   // a chain of nine ASCII digits
  bearer,           // "Bearer"
  thirteenDigits,   // a chain of thirteen ASCII digits
  cardNumber,       // a chain of thirteen ASCII digits, or "****"
  seventeenDigits,  // seventeen ASCII digits in a row
  schemeQuery,      // "://" and "?"
  at,               // "@", or "at]" / "at)" in any case
};

struct Rule {
  const char* pattern;
  const char* replacement;
  bool caseInsensitive;
  Needs needs;
};

// Applied in this order: each rule sees what the rules before it left. The
// credential and one-time-code rules keep their labels through "$1"; bearer
// tokens go before the number rules; international phone numbers before id
// and US numbers; card numbers are tried twice, the second time also in
// their masked form.
constexpr std::array<Rule, 13> rules{{
    {R"re(\b(api[_-]?key|access[_-]?token|auth[_-]?token|bearer|client[_-]?secret|password|passwd|pwd|secret|session[_-]?id|passcode|pin)\b\s*[:：=＝]\s*["\']?[^"\'\s,;&，；]{1,})re",
     "$1: [REDACTED]", true, Needs::separator},
    {R"re((密码|密碼|口令|パスワード)(?:\s*[:：=＝]\s*|\s+)["\']?[^"\'\s,;&，；]+)re", "$1: [REDACTED]", false, Needs::cjkPasswordWord},
    {R"re(((?:\b(?:verification[ -]?code|security[ -]?code|authentication[ -]?code|confirmation[ -]?code|one[ -]?time[ -]?(?:code|password)|otp|pin)\b|验证码|驗證碼|校验码|校驗碼|动态码|動態碼|認証コード|確認コード|ワンタイム(?:コード|パスワード))[^0-9\r\n,;。；，!?！？]{0,16}?)[0-9]{4,8}(?![0-9]))re",
     "$1[REDACTED]", true, Needs::codeWord},
    {R"re((?<![0-9])[0-9]{4,8}([^0-9\r\n,;。；，!?！？]{0,16}?(?:\b(?:verification[ -]?code|security[ -]?code|authentication[ -]?code|confirmation[ -]?code|one[ -]?time[ -]?(?:code|password)|otp|pin)\b|验证码|驗證碼|校验码|校驗碼|动态码|動態碼|認証コード|確認コード|ワンタイム(?:コード|パスワード))))re",
     "[REDACTED]$1", true, Needs::codeWord},
    {R"re(\bBearer\s+[A-Za-z0-9._~+/=-]{10,})re", "Bearer [REDACTED]", false, Needs::bearer},
    {R"re(\b(?:\d[ -]?){13,19}\b)re", "[REDACTED_CARD]", false, Needs::thirteenDigits},
    {R"re((?<!\d)(?:\+?\d{1,3}[-.\s]?)?(?:\(?\d{2,4}\)?[-.\s]?)?\d{3,4}[-.\s]?\d{4}(?!\d))re", "[REDACTED_PHONE]", false, Needs::phoneNumber},
    {R"re(\b[1-9]\d{5}(?:18|19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])\d{3}[\dXx]\b)re", "[REDACTED_ID]", false, Needs::seventeenDigits},
    {R"re(\bhttps?://[^\s<>"']+\?[^\s<>"']+)re", "[REDACTED_URL]", true, Needs::schemeQuery},
    {R"re(\b(?:\d[ -]?){13,19}\b|\*{4}[ -]?\*{4}[ -]?\*{4}[ -]?\d{4})re", "[REDACTED_CARD]", false, Needs::cardNumber},
    {R"re(\b[a-z0-9][a-z0-9._-]*\s*(?:@|\[at\]|\(at\))\s*[a-z0-9][\w.-]*\s*(?:\.|\[dot\]|\(dot\))\s*[a-z]{2,}\b)re",
     "[REDACTED_EMAIL]", true, Needs::at},
    {R"re(\b(?:\+?1[-.\s]?)?(?:\(?\d{3}\)?[-.\s]?)?\d{3}[-.\s]?\d{4}\b|\b\d{3}[-.\s]\d{4}\b)re", "[REDACTED_PHONE]", false, Needs::phoneNumber},
    {R"re(\b\d{3}[ -.]?\d{2}[ -.]?\d{4}\b)re", "US_SOCIAL_SECURITY_NUMBER", false, Needs::socialSecurity},
}};

void replaceEvery(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// Word boundaries, digits and word characters in their ASCII meaning only:
// a Chinese character beside a number is no word character, and full-width
// digits are no digits.
std::string asciiClasses(std::string pattern) {
  replaceEvery(pattern, R"re(\b)re", "(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))");
  replaceEvery(pattern, R"re(\d)re", "[0-9]");
  replaceEvery(pattern, R"re(\w)re", "[A-Za-z0-9_]");
  return pattern;
}

struct Compiled {
  kw::text::Regex regex;
  std::u16string replacement;
};

// Compiled once, on first use; a kw::text::Regex is safe to share between
// threads.
const std::vector<Compiled>& compiledRules() {
  static const std::vector<Compiled> compiled = [] {
    std::vector<Compiled> list;
    list.reserve(rules.size());
    for (const Rule& rule : rules) {
      list.push_back({kw::text::Regex(asciiClasses(rule.pattern),
                                      rule.caseInsensitive ? kw::text::Regex::caseInsensitive : kw::text::Regex::none),
                      kw::text::toUTF16(rule.replacement)});
    }
    return list;
  }();
  return compiled;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != text.npos; }

// Whether `enough` ASCII digits stand in a row, and in all.
bool digitRun(std::u16string_view text, std::size_t enough) {
  std::size_t run = 0;
  for (const char16_t c : text) {
    run = isDigit(c) ? run + 1 : 0;
    if (run >= enough) return true;
  }
  return false;
}

// Whether `enough` ASCII digits stand in a chain where no two neighbours
// are more than one character apart: every number rule below asks at
// least that of its digits (at most one separator, a space, dash or dot,
// between them).
bool digitChain(std::u16string_view text, std::size_t enough) {
  std::size_t chain = 0;
  std::size_t gap = 0;
  for (const char16_t c : text) {
    if (isDigit(c)) {
      chain = gap > 1 ? 1 : chain + 1;
      gap = 0;
      if (chain >= enough) return true;
    } else {
      ++gap;
    }
  }
  return false;
}

// Whether the text holds a word that every one-time-code match holds:
// "code", "password", "otp" or "pin" in any case, or one of the Chinese and
// Japanese words. Those rules match case-insensitively, where ICU compares
// the full case folding ("ſ" matches "s", "ß" "ss"), so the search runs on
// the folded text: a folded match is a part of the folded whole.
bool holdsCodeWord(std::u16string_view text) {
  for (std::u16string_view word : {u"验证码", u"驗證碼", u"校验码", u"校驗碼", u"动态码", u"動態碼", u"認証コード",
                                   u"確認コード", u"ワンタイム"}) {
    if (contains(text, word)) return true;
  }
  std::u16string folded(text.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                                       static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
  // Unable to tell: the rules run.
  if (U_FAILURE(status)) return true;
  folded.resize(static_cast<std::size_t>(length));
  for (std::u16string_view word : {u"code", u"password", u"otp", u"pin"}) {
    if (contains(folded, word)) return true;
  }
  return false;
}

bool mayMatch(Needs needs, std::u16string_view text) {
  switch (needs) {
    case Needs::nothing:
      return true;
    case Needs::separator:
      return text.find_first_of(u":：=＝") != text.npos;
    case Needs::cjkPasswordWord:
      return contains(text, u"密码") || contains(text, u"密碼") || contains(text, u"口令") ||
             contains(text, u"パスワード");
    case Needs::fourDigits:
      return digitRun(text, 4);
    case Needs::codeWord:
      return digitRun(text, 4) && holdsCodeWord(text);
    case Needs::bearer:
      return contains(text, u"Bearer");
    case Needs::phoneNumber:
      return digitChain(text, 7);
    case Needs::socialSecurity:
      return digitChain(text, 9);
    case Needs::thirteenDigits:
      return digitChain(text, 13);
    case Needs::cardNumber:
      return digitChain(text, 13) || contains(text, u"****");
    case Needs::seventeenDigits:
      return digitRun(text, 17);
    case Needs::schemeQuery:
      return contains(text, u"://") && contains(text, u"?");
    case Needs::at:
      if (contains(text, u"@")) return true;
      for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if ((text[i + 2] == u']' || text[i + 2] == u')') && asciiLower(text[i]) == u'a' &&
            asciiLower(text[i + 1]) == u't') {
          return true;
        }
      }
      return false;
  }
  return true;
}

}  // namespace

std::string NativeOcrRedactor::redact(std::string_view text) {
  if (text.size() > maximumBytes) throw kw::NativeError("ocr_text_too_large");
  const std::vector<Compiled>& compiled = compiledRules();
  std::u16string current = kw::text::toUTF16(text);
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    if (!mayMatch(rules[i].needs, current)) continue;
    current = compiled[i].regex.replaceAll(current, compiled[i].replacement);
  }
  return kw::text::toUTF8(current);
}
