#include "backend/session/OnboardingConsentRecords.h"

#include <set>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/ClosedWords.h"
#include "support/json/JSONRecordReader.h"

namespace kw {
namespace {

constexpr std::int64_t maxWhole = 9'007'199'254'740'991;

constexpr std::array<std::string_view, 3> occupationStatuses = {"unanswered", "answered", "skipped"};
constexpr std::array<std::string_view, 2> addressStatuses = {"unanswered", "answered"};

}  // namespace

ModelSharingConsent ModelSharingConsent::read(const JSONValue& value) {
  ChatWire::keys(value, {"generation", "revision", "enabled"});
  JSONRecordReader reader(value, "");
  ModelSharingConsent consent{reader.string("generation"), reader.integer("revision"), reader.boolean("enabled")};
  if (!ChatWire::identity(consent.generation, 128) || consent.revision < 0 || consent.revision > maxWhole) {
    throw BackendFailure("invalid_model_consent");
  }
  return consent;
}

bool OnboardingOccupationView::isCategory(std::string_view key) noexcept {
  for (std::string_view category : categories) {
    if (category == key) return true;
  }
  return false;
}

OnboardingOccupationView OnboardingOccupationView::read(const JSONValue& value) {
  ChatWire::keys(value, {"generation", "status", "categories"});
  JSONRecordReader reader(value, "");
  OnboardingOccupationView view;
  view.generation = reader.string("generation");
  view.status = readClosedWord<Status>(reader, "status", occupationStatuses);
  view.chosen = reader.strings("categories");
  auto invalid = [] { return BackendFailure("invalid_onboarding_occupation"); };
  if (!ChatWire::identity(view.generation, 128) || view.chosen.size() > 8) throw invalid();
  std::set<std::string> seen;
  for (const std::string& key : view.chosen) {
    if (!seen.insert(key).second) throw invalid();
  }
  for (const std::string& key : view.chosen) {
    if (!isCategory(key)) throw invalid();
  }
  return view;
}

OnboardingAddressView OnboardingAddressView::read(const JSONValue& value) {
  ChatWire::keys(value, {"generation", "status"});
  JSONRecordReader reader(value, "");
  OnboardingAddressView view;
  view.generation = reader.string("generation");
  view.status = readClosedWord<Status>(reader, "status", addressStatuses);
  if (!ChatWire::identity(view.generation, 128)) throw BackendFailure("invalid_onboarding_address");
  return view;
}

void OnboardingAction::addTo(JSONValue::Object& body) const {
  auto welcome = [&](const char* action, const std::string& id) {
    if (!ChatWire::identity(id, 128)) throw BackendFailure("invalid_welcome_id");
    body["action"] = action;
    body["welcomeId"] = id;
  };
  if (const auto* chapter = std::get_if<OnboardingView::Chapter>(&value)) {
    body["action"] = "chapter";
    body["chapter"] = std::string(OnboardingView::text(*chapter));
  } else if (const auto* check = std::get_if<DeviceCheck>(&value)) {
    body["action"] = "device-check";
    body["capture"] = check->capture;
    body["ocr"] = check->ocr;
    body["redaction"] = check->redaction;
    body["samplerScheduled"] = check->samplerScheduled;
  } else if (const auto* choice = std::get_if<OnboardingView::RecordingChoice>(&value)) {
    body["action"] = "prepare";
    body["recordingChoice"] = std::string(OnboardingView::text(*choice));
  } else if (const auto* acknowledge = std::get_if<AcknowledgeWelcome>(&value)) {
    welcome("ack-welcome", acknowledge->welcomeId);
  } else if (const auto* complete = std::get_if<Complete>(&value)) {
    welcome("complete", complete->welcomeId);
  } else {
    body["action"] = "backend-check";
  }
}

}  // namespace kw
