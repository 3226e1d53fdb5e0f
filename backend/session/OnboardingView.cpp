#include "backend/session/OnboardingView.h"

#include <array>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/ClosedWords.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {
namespace {

constexpr std::int64_t maxWhole = 9'007'199'254'740'991;

constexpr std::array<std::string_view, 5> chapterTexts = {"meeting", "settling", "trust", "connect", "movein"};
constexpr std::array<std::string_view, 2> choiceTexts = {"recording", "paused"};
constexpr std::array<std::string_view, 3> statusTexts = {"running", "unknown", "completed"};

void check(bool condition) {
  if (!condition) throw BackendFailure("invalid_onboarding_view");
}

bool identity(const std::string& text) { return ChatWire::identity(text, 128); }
bool inRange(std::int64_t value) { return value >= 0 && value <= maxWhole; }
bool inRange(const std::optional<std::int64_t>& value) { return !value || inRange(*value); }

template <class E, std::size_t N>
std::optional<E> optionalWord(const JSONRecordReader& reader, std::string_view key,
                              const std::array<std::string_view, N>& texts) {
  if (!reader.optional(key)) return std::nullopt;
  return readClosedWord<E>(reader, key, texts);
}

std::optional<std::int64_t> optionalInteger(const JSONRecordReader& reader, std::string_view key) {
  return reader.optionalField<std::int64_t>(key, readJSONInteger);
}

OnboardingView::BackendCheck readCheck(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"operationId", "generation", "configRevision", "status", "startedAt", "healthId"}, {}, path);
  JSONRecordReader reader(value, path);
  OnboardingView::BackendCheck check;
  check.operationId = reader.string("operationId");
  check.generation = reader.string("generation");
  check.configRevision = reader.string("configRevision");
  check.status = readClosedWord<OnboardingView::BackendCheck::Status>(reader, "status", statusTexts);
  check.startedAt = reader.integer("startedAt");
  check.healthId = reader.optionalString("healthId");
  ::kw::check(identity(check.operationId) && identity(check.generation) && identity(check.configRevision));
  ::kw::check(inRange(check.startedAt));
  ::kw::check(!check.healthId || identity(*check.healthId));
  return check;
}

OnboardingView::Health readHealth(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"id", "configRevision", "checkedAt", "expiresAt"}, {}, path);
  JSONRecordReader reader(value, path);
  OnboardingView::Health health;
  health.id = reader.string("id");
  health.configRevision = reader.string("configRevision");
  health.checkedAt = reader.integer("checkedAt");
  health.expiresAt = reader.integer("expiresAt");
  check(identity(health.id) && identity(health.configRevision));
  check(inRange(health.checkedAt) && inRange(health.expiresAt));
  return health;
}

OnboardingView::Welcome readWelcome(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"id", "text", "acknowledgedAt", "deliveryAllowed"}, {}, path);
  JSONRecordReader reader(value, path);
  OnboardingView::Welcome welcome;
  welcome.id = reader.string("id");
  welcome.text = reader.string("text");
  welcome.acknowledgedAt = optionalInteger(reader, "acknowledgedAt");
  welcome.deliveryAllowed = reader.boolean("deliveryAllowed");
  check(identity(welcome.id));
  check(!welcome.text.empty() && text::utf16Length(welcome.text) <= 500);
  check(inRange(welcome.acknowledgedAt));
  return welcome;
}

}  // namespace

std::string_view OnboardingView::text(Chapter chapter) noexcept {
  return chapterTexts[static_cast<std::size_t>(chapter)];
}
std::string_view OnboardingView::text(RecordingChoice choice) noexcept {
  return choiceTexts[static_cast<std::size_t>(choice)];
}
std::string_view OnboardingView::text(BackendCheck::Status status) noexcept {
  return statusTexts[static_cast<std::size_t>(status)];
}
std::optional<OnboardingView::Chapter> OnboardingView::chapterNamed(std::string_view text) noexcept {
  return closedWord<Chapter>(chapterTexts, text);
}
std::optional<OnboardingView::RecordingChoice> OnboardingView::recordingChoiceNamed(std::string_view text) noexcept {
  return closedWord<RecordingChoice>(choiceTexts, text);
}
std::optional<OnboardingView::BackendCheck::Status> OnboardingView::statusNamed(std::string_view text) noexcept {
  return closedWord<BackendCheck::Status>(statusTexts, text);
}

OnboardingView OnboardingView::read(const JSONValue& value) {
  ChatWire::keys(value, {"generation", "revision", "completedAt", "recordingChoice", "chapter", "probeOkAt",
                         "samplerReadyAt", "backendCheck", "welcome", "backendHealth"});
  JSONRecordReader reader(value, "");
  OnboardingView view;
  view.generation = reader.string("generation");
  view.revision = reader.integer("revision");
  view.completedAt = optionalInteger(reader, "completedAt");
  view.recordingChoice = optionalWord<RecordingChoice>(reader, "recordingChoice", choiceTexts);
  view.chapter = optionalWord<Chapter>(reader, "chapter", chapterTexts);
  view.probeOkAt = optionalInteger(reader, "probeOkAt");
  view.samplerReadyAt = optionalInteger(reader, "samplerReadyAt");
  if (const JSONValue* check = reader.optional("backendCheck")) {
    view.backendCheck = readCheck(*check, reader.pathOf("backendCheck"));
  }
  if (const JSONValue* welcome = reader.optional("welcome"))
    view.welcome = readWelcome(*welcome, reader.pathOf("welcome"));
  if (const JSONValue* health = reader.optional("backendHealth")) {
    view.backendHealth = readHealth(*health, reader.pathOf("backendHealth"));
  }
  check(identity(view.generation));
  check(inRange(view.revision));
  check(inRange(view.completedAt) && inRange(view.probeOkAt) && inRange(view.samplerReadyAt));
  check(!view.backendCheck || view.backendCheck->generation == view.generation);
  return view;
}

}  // namespace kw
