#include "services/profile/NativeFirstRunState.h"

#include "support/base/InternetDateTime.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr std::string_view meetingKey = "meetingSeenAt";
constexpr std::string_view languageKey = "languageBeforeAccount";

// The file holds two short strings; anything this large was not written by
// us, and reading it whole would only cost memory.
constexpr std::size_t maxFileBytes = 65536;

bool isMeetingTime(std::string_view text) {
  return parseInternetDateTime(text, false) || parseInternetDateTime(text, true);
}

}  // namespace

std::optional<NativeFirstRunState> NativeFirstRunState::read(const std::filesystem::path& folder) {
  std::error_code error;
  const std::optional<std::string> bytes = readCheckedFile(folder / fileName, maxFileBytes, error);
  if (!bytes) return std::nullopt;
  const std::optional<JSONValue> document = tryParseJSON(*bytes);
  if (!document || !document->isObject()) return std::nullopt;
  NativeFirstRunState state;
  for (const auto& [key, value] : document->dictionary()) {
    const std::string* text = value.string();
    if (!text) return std::nullopt;
    if (key == meetingKey) {
      if (!isMeetingTime(*text)) return std::nullopt;
      state.meetingSeenAt = *text;
    } else if (key == languageKey) {
      if (!text::isOneOf(*text, {"zh-CN", "en-US", "ja-JP"})) return std::nullopt;
      state.languageBeforeAccount = *text;
    } else {
      return std::nullopt;
    }
  }
  return state;
}

void NativeFirstRunState::write(const std::filesystem::path& folder) const {
  createPrivateDirectories(folder);
  JSONValue::Object members;
  if (meetingSeenAt) members.emplace(meetingKey, *meetingSeenAt);
  if (languageBeforeAccount) members.emplace(languageKey, *languageBeforeAccount);
  atomicWrite(folder / fileName, writeJSON(JSONValue(std::move(members))));
}

NativeFirstRunState::ReconcileSteps NativeFirstRunState::reconcileSteps(std::optional<OnboardingChapter> chapter,
                                                                        bool completed) const {
  if (completed) return {};
  if (!chapter || *chapter == OnboardingChapter::meeting) return {languageBeforeAccount, true};
  if (*chapter == OnboardingChapter::settling && meetingSeenAt) return {languageBeforeAccount, true};
  return {};
}

}  // namespace kw
