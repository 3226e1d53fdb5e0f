#include "support/speech/NativeSpeechText.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

// The preview line for a JSON text, or the refusal's message.
std::string previewOf(const std::optional<std::string>& json) {
  try {
    if (!json) return NativeSpeechText::preview(nullptr);
    const JSONValue value = parseJSON(*json);
    return NativeSpeechText::preview(&value);
  } catch (const NativeError& error) {
    return "refused:" + error.message();
  }
}

TEST(NativeSpeechText, PreviewTrimsAndRefusesWhatCannotBeSpoken) {
  const std::string units240(240, 'a');
  // 120 characters outside the basic plane are 240 UTF-16 units, 480 bytes.
  std::string astral;
  for (int i = 0; i < 120; ++i) astral += "\xF0\x9F\x98\x80";
  struct Case {
    std::optional<std::string> json;
    std::string expected;
  } cases[] = {
      {R"("  hello\n")", "hello"},
      {"\"" + units240 + "\"", units240},
      {"\"" + astral + "\"", astral},
      {"\"" + units240 + "b\"", "refused:invalid-voice-preview-text"},
      {"\"" + astral + "a\"", "refused:invalid-voice-preview-text"},
      {R"(" \n\t ")", "refused:invalid-voice-preview-text"},
      {R"("")", "refused:invalid-voice-preview-text"},
      {"42", "refused:invalid-voice-preview-text"},
      {"null", "refused:invalid-voice-preview-text"},
  };
  for (const Case& c : cases) EXPECT_EQ(previewOf(c.json), c.expected) << c.json.value_or("(absent)");
}

TEST(NativeSpeechText, AbsentTextSpeaksTheDefaultLineInTheInterfaceLanguage) {
  const std::string before = NativeLocalization::language();
  NativeLocalization::setLanguage("en-US");
  const std::string english = previewOf(std::nullopt);
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(previewOf(std::nullopt), "我在这里，声音和大小都可以慢慢调。");
  NativeLocalization::setLanguage(before);
  EXPECT_NE(english, "我在这里，声音和大小都可以慢慢调。");
  EXPECT_FALSE(english.empty());
}

}  // namespace
}  // namespace kw
