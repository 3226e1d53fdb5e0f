#include <cstddef>

#include "store/NativeChatComposerStore.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

// The longest text one chat message may carry, reference included, in
// UTF-16 code units.
constexpr std::size_t maximumChatUnits = 12000;

}  // namespace

std::string nativeComposerChatText(std::string_view draft, const std::optional<NativeChatReference>& reference,
                                   std::int64_t dataGeneration) {
  const std::string trimmed(text::trimWhitespacesAndNewlines(draft));
  std::string result;
  if (!reference) {
    result = trimmed;
  } else {
    if (reference->generation != dataGeneration) throw NativeError(L("引用已过期，请重新选择"));
    result = L("引用：%@", {reference->title}) + "\n" + reference->summary;
    if (!reference->sourceIDs.empty()) {
      std::string joined;
      for (const std::string& id : reference->sourceIDs) {
        if (!joined.empty()) joined += ", ";
        joined += id;
      }
      // Appended in two steps: GCC 12 at -O3 warns falsely about overlap on
      // `"\n" + string`.
      result += '\n';
      result += L("来源记录：%@", {joined});
    }
    result += "\n\n" + trimmed;
  }
  if (text::utf16Length(result) > maximumChatUnits) throw NativeError(L("消息与引用合计不能超过 12000 字符"));
  return result;
}

}  // namespace kw
