#include "features/voice/NativeSpeechSplit.h"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "backend/clientrules/TextRules.h"

namespace kw {

namespace {

// First in, first out: the oldest text leaves when a new one would pass the
// limit. Replies repeat in bursts (one conversation on screen), which this
// serves as well as a recency order would, at less cost per hit.
struct SplitCache {
  std::mutex mutex;
  std::unordered_map<std::string, NativeSpeechSplit::Parts> entries;
  std::deque<std::string> order;
};

SplitCache& cache() {
  static SplitCache* shared = new SplitCache;  // never destroyed: used until exit
  return *shared;
}

}  // namespace

NativeSpeechSplit::Parts NativeSpeechSplit::split(std::string_view text) {
  SplitCache& c = cache();
  const std::string key(text);
  {
    std::lock_guard lock(c.mutex);
    if (auto found = c.entries.find(key); found != c.entries.end()) return found->second;
  }
  kw::clientrules::text::SplitResult result = kw::clientrules::text::split(text);
  Parts parts{std::move(result.displayText), std::move(result.asideText)};
  std::lock_guard lock(c.mutex);
  if (c.entries.emplace(key, parts).second) {
    c.order.push_back(key);
    while (c.order.size() > cacheLimit) {
      c.entries.erase(c.order.front());
      c.order.pop_front();
    }
  }
  return parts;
}

std::size_t NativeSpeechSplit::cachedCount() {
  std::lock_guard lock(cache().mutex);
  return cache().entries.size();
}

}  // namespace kw
