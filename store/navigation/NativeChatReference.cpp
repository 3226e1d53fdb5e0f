#include "store/navigation/NativeChatReference.h"

#include <utility>

#include "support/base/UUID.h"

namespace kw {

NativeChatReference NativeChatReference::make(std::string title, std::string summary,
                                              std::vector<std::string> sourceIDs, std::int64_t generation) {
  return {makeUUID(), std::move(title), std::move(summary), std::move(sourceIDs), generation};
}

NativeChatReveal NativeChatReveal::make(std::string text) { return {makeUUID(), std::move(text)}; }

}  // namespace kw
