#include "support/text/Text.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace kw::text {

namespace {
const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  static const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  return *n;
}

// Creating a break iterator loads rules and costs far more than using one,
// so each thread keeps its own.
icu::BreakIterator* characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> it;
  if (!it) {
    UErrorCode status = U_ZERO_ERROR;
    it.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) it.reset();
  }
  return it.get();
}

// Calls f(endOffset) for each character of s; stops when f returns false.
template <typename F>
void forEachCharacterEnd(std::string_view s, F&& f) {
  if (s.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
  icu::BreakIterator* it = characterIterator();
  if (U_FAILURE(status) || !it) {
    utext_close(ut);
    // Without the segmenter, fall back to scalars rather than lose the text.
    for (std::size_t i = 0; i < s.size();) {
      nextScalar(s, i);
      if (!f(i)) return;
    }
    return;
  }
  it->setText(ut, status);
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
    if (!f(static_cast<std::size_t>(b))) break;
  }
  // Detach the text before closing it; the iterator keeps a shallow clone.
  UErrorCode ignore = U_ZERO_ERROR;
  UText* empty = utext_openUTF8(nullptr, "", 0, &ignore);
  it->setText(empty, ignore);
  utext_close(empty);
  utext_close(ut);
}
}  // namespace

char32_t nextScalar(std::string_view s, std::size_t& i) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void appendUTF8(std::string& out, char32_t c) {
  uint8_t buf[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(buf, n, 4, static_cast<UChar32>(c), error);
  if (error) {
    appendUTF8(out, U'\uFFFD');
    return;
  }
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string nfc(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  const auto& n = nfcNormalizer();
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (n.isNormalized(u, status) && U_SUCCESS(status)) return std::string(s);
  status = U_ZERO_ERROR;
  icu::UnicodeString out = n.normalize(u, status);
  std::string r;
  out.toUTF8String(r);
  return r;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Pure ASCII texts that differ are never equivalent.
  auto ascii = [](std::string_view s) {
    for (unsigned char c : s)
      if (c >= 0x80) return false;
    return true;
  };
  if (ascii(a) && ascii(b)) return false;
  return nfc(a) == nfc(b);
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> allowed) noexcept {
  for (std::string_view a : allowed) {
    if (text == a) return true;
  }
  return false;
}

bool isValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c;
    int32_t pos = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
    if (c < 0) return false;
    i = static_cast<std::size_t>(pos);
  }
  return true;
}

std::size_t utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) n += nextScalar(s, i) > 0xFFFF ? 2 : 1;
  return n;
}

std::size_t scalarCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) nextScalar(s, i);
  return n;
}

std::size_t characterCount(std::string_view s) {
  std::size_t n = 0;
  forEachCharacterEnd(s, [&](std::size_t) {
    ++n;
    return true;
  });
  return n;
}

std::vector<std::size_t> characterBoundaries(std::string_view s) {
  std::vector<std::size_t> ends;
  forEachCharacterEnd(s, [&](std::size_t e) {
    ends.push_back(e);
    return true;
  });
  return ends;
}

std::string_view prefixUTF16(std::string_view s, std::size_t maxUnits) {
  // The offset conversion already stops on the last whole scalar.
  return s.substr(0, utf16OffsetToUTF8(s, maxUnits));
}

std::string_view prefixScalars(std::string_view s, std::size_t maxScalars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < maxScalars && i < s.size(); ++n) nextScalar(s, i);
  return s.substr(0, i);
}

std::string_view prefixCharacters(std::string_view s, std::size_t maxCharacters) {
  std::size_t end = 0, n = 0;
  if (maxCharacters == 0) return s.substr(0, 0);
  forEachCharacterEnd(s, [&](std::size_t e) {
    end = e;
    return ++n < maxCharacters;
  });
  return s.substr(0, end);
}

std::string truncated(std::string_view s, std::size_t maximum) {
  return std::string(prefixCharactersWithinUTF16(s, maximum));
}

std::string_view prefixCharactersWithinUTF16(std::string_view s, std::size_t maxUnits) {
  std::size_t end = 0, units = 0;
  forEachCharacterEnd(s, [&](std::size_t e) {
    units += utf16Length(s.substr(end, e - end));
    if (units > maxUnits) return false;
    end = e;
    return true;
  });
  return s.substr(0, end);
}

std::u16string toUTF16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = nextScalar(utf8, i);
    if (c > 0xFFFF) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string toUTF8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) {
    UChar32 c;
    U16_NEXT(utf16.data(), i, utf16.size(), c);
    appendUTF8(out, U_IS_SURROGATE(c) ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

std::size_t utf8OffsetToUTF16(std::string_view utf8, std::size_t byteOffset) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t next = i;
    char32_t c = nextScalar(utf8, next);
    if (next > byteOffset) break;
    units += c > 0xFFFF ? 2 : 1;
    i = next;
  }
  return units;
}

std::size_t utf16OffsetToUTF8(std::string_view utf8, std::size_t unitOffset) {
  std::size_t units = 0, i = 0;
  while (i < utf8.size()) {
    std::size_t next = i;
    units += nextScalar(utf8, next) > 0xFFFF ? 2 : 1;
    if (units > unitOffset) break;
    i = next;
  }
  return i;
}

}  // namespace kw::text
