#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The backend's state of the user's onboarding conversation, read strictly
// from the answers of "v1/onboarding". Read-only on the client.
struct OnboardingView {
  enum class Chapter { meeting, settling, trust, connect, movein };
  enum class RecordingChoice { recording, paused };

  // The one journaled health check of the onboarding.
  struct BackendCheck {
    enum class Status { running, unknown, completed };
    std::string operationId;
    std::string generation;
    std::string configRevision;
    Status status = Status::running;
    std::int64_t startedAt = 0;
    std::optional<std::string> healthId;
    friend bool operator==(const BackendCheck&, const BackendCheck&) = default;
  };

  struct Health {
    std::string id;
    std::string configRevision;
    std::int64_t checkedAt = 0;
    std::int64_t expiresAt = 0;
    friend bool operator==(const Health&, const Health&) = default;
  };

  struct Welcome {
    std::string id;
    std::string text;
    std::optional<std::int64_t> acknowledgedAt;
    bool deliveryAllowed = false;
    friend bool operator==(const Welcome&, const Welcome&) = default;
  };

  std::string generation;
  std::int64_t revision = 0;
  std::optional<std::int64_t> completedAt;
  std::optional<RecordingChoice> recordingChoice;
  std::optional<Chapter> chapter;
  std::optional<std::int64_t> probeOkAt;
  std::optional<std::int64_t> samplerReadyAt;
  std::optional<BackendCheck> backendCheck;
  std::optional<Welcome> welcome;
  std::optional<Health> backendHealth;

  friend bool operator==(const OnboardingView&, const OnboardingView&) = default;

  // Reads a view. A wrong member set (here or in a nested record) throws
  // "invalid_chat_wire"; a value of the wrong JSON kind, a null where one is
  // needed, a number that is not a whole 64-bit one or a word outside its set
  // throws the JSON reader's JSONRecordError; a broken rule of a read value
  // throws "invalid_onboarding_view". All outcome known.
  static OnboardingView read(const JSONValue& value);

  static std::string_view text(Chapter chapter) noexcept;
  static std::string_view text(RecordingChoice choice) noexcept;
  static std::string_view text(BackendCheck::Status status) noexcept;
  static std::optional<Chapter> chapterNamed(std::string_view text) noexcept;
  static std::optional<RecordingChoice> recordingChoiceNamed(std::string_view text) noexcept;
  static std::optional<BackendCheck::Status> statusNamed(std::string_view text) noexcept;
};

}  // namespace kw
