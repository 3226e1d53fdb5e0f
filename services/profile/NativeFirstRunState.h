#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "services/profile/OnboardingChapter.h"

namespace kw {

// What the first-run meeting records before the profile is bound to an
// account: when the meeting was finished and which interface language the
// user picked. Kept as "first-run.json" in the folder the store passes (the
// profile's "native-client" folder).
struct NativeFirstRunState {
  // An internet date-time in UTC, e.g. 2026-05-01T09:30:00Z.
  std::optional<std::string> meetingSeenAt;
  // "zh-CN", "en-US" or "ja-JP".
  std::optional<std::string> languageBeforeAccount;

  friend bool operator==(const NativeFirstRunState&, const NativeFirstRunState&) = default;

  // What binding an account should do with the onboarding.
  struct ReconcileSteps {
    // The language to carry into the account's settings (may be absent even
    // when advancing).
    std::optional<std::string> backfillLanguage;
    bool advanceToTrust = false;
    friend bool operator==(const ReconcileSteps&, const ReconcileSteps&) = default;
  };

  // The stored state, or none when the file is missing, unreadable or not a
  // state this program writes. Never throws and logs nothing.
  static std::optional<NativeFirstRunState> read(const std::filesystem::path& folder);

  // Creates the folder (and its parents) and replaces "first-run.json" in it
  // atomically. Throws the file system's error unchanged.
  void write(const std::filesystem::path& folder) const;

  // Whether the onboarding should jump to its trust chapter once an account
  // is bound, given the chapter the backend reports (none before it reports
  // one) and whether the onboarding is complete.
  ReconcileSteps reconcileSteps(std::optional<OnboardingChapter> chapter, bool completed) const;

  // The file's name in its folder.
  static constexpr const char* fileName = "first-run.json";
};

}  // namespace kw
