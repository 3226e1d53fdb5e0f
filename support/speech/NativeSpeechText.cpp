#include "support/speech/NativeSpeechText.h"

#include "support/base/NativeError.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

std::string NativeSpeechText::preview(const JSONValue* text) {
  if (!text) return L("我在这里，声音和大小都可以慢慢调。");
  const std::string* given = text->string();
  if (!given || text::utf16Length(*given) > maxPreviewUnits) throw NativeError("invalid-voice-preview-text");
  const std::string_view trimmed = text::trimWhitespacesAndNewlines(*given);
  if (trimmed.empty()) throw NativeError("invalid-voice-preview-text");
  return std::string(trimmed);
}

}  // namespace kw
