#include "app/chatpage/NativeChatSearchModel.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>
#include <optional>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/design/BrannockText.h"
#include "support/async/Spawn.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr int charactersBefore = 50;
constexpr int charactersAfter = 130;
constexpr std::size_t charactersWithoutMatch = 180;
constexpr std::string_view ellipsis = "…";

// Simple case folding of one code point; ASCII without a table look-up.
char32_t folded(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The folded code point at byte `i`, advancing past it.
char32_t nextFolded(std::string_view text, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) {
    ++i;
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
  }
  return folded(text::nextScalar(text, i));
}

// Byte range of the first occurrence of `keyword` in `text` under simple
// case folding, compared code point by code point. Decodes as it goes: a
// long message costs no allocation.
std::optional<std::pair<std::size_t, std::size_t>> findFolded(std::string_view text, std::string_view keyword) {
  if (keyword.empty()) return std::nullopt;
  std::vector<char32_t> needle;
  for (std::size_t i = 0; i < keyword.size();) needle.push_back(folded(text::nextScalar(keyword, i)));
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (nextFolded(text, i) != needle[0]) continue;
    std::size_t at = i;
    std::size_t k = 1;
    while (k < needle.size() && at < text.size() && nextFolded(text, at) == needle[k]) ++k;
    if (k == needle.size()) return std::pair{start, at};
  }
  return std::nullopt;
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

// The cut of the snippet in bytes: from the start of the character holding
// `matchStart`, 50 characters back, to the end of the character holding the
// match's last byte, 130 characters on. The iterator works from the match
// outwards, so a long message is not segmented from its start.
std::pair<std::size_t, std::size_t> window(std::string_view text, std::size_t matchStart, std::size_t matchEnd) {
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  icu::BreakIterator* it = characterIterator();
  if (U_FAILURE(status) || !it) {
    utext_close(ut);
    return {0, text.size()};
  }
  it->setText(ut, status);
  const auto end = static_cast<int32_t>(text.size());
  // The first character of the match starts at or before its first byte.
  int32_t start = it->isBoundary(static_cast<int32_t>(matchStart)) ? static_cast<int32_t>(matchStart)
                                                                     : it->preceding(static_cast<int32_t>(matchStart));
  for (int n = 0; n < charactersBefore && start > 0; ++n) start = it->preceding(start);
  // The last character of the match ends at or after its last byte.
  int32_t stop = it->isBoundary(static_cast<int32_t>(matchEnd)) ? static_cast<int32_t>(matchEnd)
                                                                  : it->following(static_cast<int32_t>(matchEnd));
  for (int n = 0; n < charactersAfter && stop < end; ++n) stop = it->following(stop);
  if (start == icu::BreakIterator::DONE || start < 0) start = 0;
  if (stop == icu::BreakIterator::DONE || stop > end) stop = end;
  // Detach the text before closing it; the iterator keeps a shallow clone.
  UErrorCode ignore = U_ZERO_ERROR;
  UText* empty = utext_openUTF8(nullptr, "", 0, &ignore);
  it->setText(empty, ignore);
  utext_close(empty);
  utext_close(ut);
  return {static_cast<std::size_t>(start), static_cast<std::size_t>(stop)};
}

std::string_view trimmed(std::string_view query) { return text::trimWhitespacesAndNewlines(query); }

}  // namespace

std::string nativeChatSearchSnippet(std::string_view text, std::string_view keyword) {
  const auto match = findFolded(text, keyword);
  if (!match) return std::string(text::prefixCharacters(text, charactersWithoutMatch));
  const auto [start, end] = window(text, match->first, match->second);
  std::string snippet;
  snippet.reserve(end - start + 2 * ellipsis.size());
  if (start > 0) snippet += ellipsis;
  snippet += text.substr(start, end - start);
  if (end < text.size()) snippet += ellipsis;
  return snippet;
}

NativeChatSearchModel::NativeChatSearchModel(NativeChatPageStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeChatSearchModel::~NativeChatSearchModel() { liveness_.invalidate(); }

bool NativeChatSearchModel::canSearch() const {
  return !trimmed(query_).empty() && text::utf16Length(query_) <= keywordLimit;
}

std::string NativeChatSearchModel::periodLabel(std::size_t index, double nowMilliseconds,
                                               const NativeChatCalendar& calendar) const {
  return nativeChatPeriodLabel(items_.at(index), nowMilliseconds, calendar);
}

std::string NativeChatSearchModel::snippet(std::size_t index) const {
  return nativeChatSearchSnippet(brannockMessageText(items_.at(index)), searched_);
}

void NativeChatSearchModel::setQuery(std::string query) {
  if (query == query_) return;
  query_ = std::move(query);
  changed();
}

void NativeChatSearchModel::submit() { spawn(main_, search(false)); }

void NativeChatSearchModel::earlier() { spawn(main_, search(true)); }

void NativeChatSearchModel::close() {
  ++readID_;  // a read in flight no longer applies
  query_.clear();
  searched_.clear();
  items_.clear();
  cursor_ = JSONValue();
  loading_ = false;
  failed_ = false;
  changed();
}

Task<void> NativeChatSearchModel::search(bool older) {
  auto alive = liveness_.token();
  const std::string keyword = older ? searched_ : std::string(trimmed(query_));
  const NativeChatPageReading start = store_.chatPageReading();
  if (keyword.empty() || text::utf16Length(keyword) > keywordLimit || !start.brannockVisible) co_return;

  const std::uint64_t readID = ++readID_;
  const std::int64_t generation = start.dataGeneration;
  loading_ = true;
  changed();

  JSONValue::Object params{{"limit", JSONValue(pageLimit)}, {"keyword", JSONValue(keyword)}};
  if (older) params.emplace("before", cursor_);
  auto perform = brannockPerform(store_.pageCommands(), "chat.recent", std::move(params), false);
  std::optional<JSONValue> result = co_await perform;
  if (!alive || readID_ != readID) co_return;

  const NativeChatPageReading now = store_.chatPageReading();
  if (now.dataGeneration == generation && now.brannockVisible) {
    if (!result) {
      failed_ = true;
    } else {
      searched_ = keyword;
      JSONValue::Array page;
      if (JSONValue::Object* object = result->mutableObject()) {
        if (auto found = object->find("items"); found != object->end()) {
          if (JSONValue::Array* array = found->second.mutableArray()) page = std::move(*array);
        }
      }
      if (older) {
        items_.insert(items_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
      } else {
        items_ = std::move(page);
      }
      const JSONValue* next = result->find("nextCursor");
      cursor_ = next ? *next : JSONValue();
      failed_ = false;
    }
  }
  loading_ = false;
  changed();
}

void NativeChatSearchModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
