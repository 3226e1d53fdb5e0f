#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/session/OnboardingView.h"
#include "support/json/JSONValue.h"

namespace kw {

// The readers below share one pattern: a wrong member set throws
// "invalid_chat_wire", a value of the wrong JSON kind or outside its word set
// the JSON reader's JSONRecordError, and a broken rule of a read value the
// record's own code, outcome known.

// Whether the backend may send the user's data to the AI service.
struct ModelSharingConsent {
  std::string generation;
  std::int64_t revision = 0;
  bool enabled = false;
  friend bool operator==(const ModelSharingConsent&, const ModelSharingConsent&) = default;

  // Rule failures: "invalid_model_consent".
  static ModelSharingConsent read(const JSONValue& value);
};

// The onboarding question of what the user mostly works on.
struct OnboardingOccupationView {
  enum class Status { unanswered, answered, skipped };
  static constexpr std::string_view capability = "onboarding.occupation";
  static constexpr std::array<std::string_view, 8> categories = {"study",  "art_design", "video_content", "writing",
                                                                 "coding", "work",       "play",          "other"};

  std::string generation;
  Status status = Status::unanswered;
  std::vector<std::string> chosen;  // "categories"
  friend bool operator==(const OnboardingOccupationView&, const OnboardingOccupationView&) = default;

  static bool isCategory(std::string_view key) noexcept;
  // Rule failures: "invalid_onboarding_occupation".
  static OnboardingOccupationView read(const JSONValue& value);
};

// The onboarding question of how the character addresses the user.
struct OnboardingAddressView {
  enum class Status { unanswered, answered };
  static constexpr std::string_view capability = "onboarding.address";
  // The longest form of address the first-run page lets the user enter; the
  // session does not enforce it.
  static constexpr std::size_t maxLength = 80;

  std::string generation;
  Status status = Status::unanswered;
  friend bool operator==(const OnboardingAddressView&, const OnboardingAddressView&) = default;

  // Rule failures: "invalid_onboarding_address".
  static OnboardingAddressView read(const JSONValue& value);
};

// One command of the onboarding conversation.
struct OnboardingAction {
  struct DeviceCheck {
    bool capture = false;
    bool ocr = false;
    bool redaction = false;
    bool samplerScheduled = false;
  };
  struct AcknowledgeWelcome {
    std::string welcomeId;
  };
  struct Complete {
    std::string welcomeId;
  };
  struct BackendCheck {};

  std::variant<OnboardingView::Chapter, DeviceCheck, OnboardingView::RecordingChoice, AcknowledgeWelcome, Complete,
               BackendCheck>
      value;

  bool isBackendCheck() const noexcept { return std::holds_alternative<BackendCheck>(value); }
  // Adds "action" and the action's own members to a command body. A welcome
  // id that is not an identity of at most 128 throws "invalid_welcome_id".
  void addTo(JSONValue::Object& body) const;
};

}  // namespace kw
