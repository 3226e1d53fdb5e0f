#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chatpage/NativeChatTimeline.h"
#include "store/NativeChatPageStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The part of a message shown for a search hit. The first occurrence of the
// keyword, letter case ignored by simple case folding of each code point
// (no diacritic or locale folding, so positions stay one for one), with up
// to 50 characters (grapheme clusters) before it and 130 after it, and "…"
// at each end that cuts the text. Without an occurrence (an empty keyword
// too) the first 180 characters, with no ellipsis.
std::string nativeChatSearchSnippet(std::string_view text, std::string_view keyword);

// The history search sheet's state and reads, without a window: the field's
// query, the keyword of the last page, the hits in the order received, the
// cursor of the next earlier page and the loading and failure flags. Reads
// go through the store's "chat.recent" with a keyword, 100 hits a page; a
// result applies only while its read is the newest, the data generation is
// the one it started under and the chat page is on screen.
//
// One object serves every presentation: `close()` drops the read in flight
// and empties everything, so the next presentation starts from nothing.
// Main executor only; the store outlives it.
class NativeChatSearchModel {
 public:
  static constexpr std::int64_t pageLimit = 100;
  // The longest keyword the backend takes, in UTF-16 units.
  static constexpr std::size_t keywordLimit = 200;

  NativeChatSearchModel(NativeChatPageStore& store, Executor& main);
  ~NativeChatSearchModel();
  NativeChatSearchModel(const NativeChatSearchModel&) = delete;
  NativeChatSearchModel& operator=(const NativeChatSearchModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  const std::string& query() const noexcept { return query_; }
  const std::string& searched() const noexcept { return searched_; }
  const std::vector<JSONValue>& items() const noexcept { return items_; }
  const JSONValue& cursor() const noexcept { return cursor_; }
  bool loading() const noexcept { return loading_; }
  bool failed() const noexcept { return failed_; }

  // The "搜索" button: off for a blank query and for one longer than the
  // backend takes before trimming (Return trims first and may still search).
  bool canSearch() const;
  bool showsNoHits() const { return !searched_.empty() && items_.empty() && !loading_ && !failed_; }
  bool showsEarlier() const { return !cursor_.isNull(); }

  // The hit at `index` as its row shows it: its stable id, its day and part
  // of day, and the snippet around the searched keyword.
  std::string itemID(std::size_t index) const { return brannockTimelineID(items_.at(index)); }
  std::string periodLabel(std::size_t index, double nowMilliseconds, const NativeChatCalendar& calendar) const;
  std::string snippet(std::size_t index) const;

  void setQuery(std::string query);
  // Return in the field and the "搜索" button: a new search.
  void submit();
  // "更早": the next earlier page of the searched keyword.
  void earlier();
  // The sheet went away.
  void close();

  // One read; `older` loads the page before the cursor of the current
  // search. Main executor.
  Task<void> search(bool older);

 private:
  void changed();

  NativeChatPageStore& store_;
  Executor& main_;
  std::string query_;
  std::string searched_;
  std::vector<JSONValue> items_;
  JSONValue cursor_;
  bool loading_ = false;
  bool failed_ = false;
  std::uint64_t readID_ = 0;
  ObserverList<std::function<void()>> changed_;
  Liveness liveness_;
};

}  // namespace kw
