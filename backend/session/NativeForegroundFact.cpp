#include "backend/session/NativeForegroundFact.h"

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CaptureFactEnvelope.h"
#include "backend/session/CaptureTime.h"
#include "support/text/Text.h"

namespace kw {

namespace {

bool unitsWithin(std::string_view text, std::size_t low, std::size_t high) {
  std::size_t units = text::utf16Length(text);
  return units >= low && units <= high;
}

}  // namespace

NativeForegroundFact NativeForegroundFact::make(std::string sourceId, std::int64_t occurredAt, std::int64_t startedAt,
                                                std::int64_t endedAt, Identity identity) {
  auto invalid = [] { return BackendFailure("invalid_foreground_fact"); };
  if (!NativeDomainWire::isIdentifier(sourceId)) throw invalid();
  if (!(0 <= startedAt && startedAt <= endedAt && endedAt <= occurredAt && occurredAt <= capture::kLastCaptureTime)) {
    throw invalid();
  }
  if (const auto* application = std::get_if<Application>(&identity)) {
    if (!unitsWithin(application->name, 1, 160) || !unitsWithin(application->id, 1, 160)) throw invalid();
    if (application->title && !unitsWithin(*application->title, 1, 500)) throw invalid();
  }
  NativeForegroundFact fact;
  fact.sourceId_ = std::move(sourceId);
  fact.occurredAt_ = occurredAt;
  fact.startedAt_ = startedAt;
  fact.endedAt_ = endedAt;
  fact.identity_ = std::move(identity);
  return fact;
}

JSONValue NativeForegroundFact::wire() const {
  JSONValue::Object payload{{"startedAt", startedAt_}, {"endedAt", endedAt_}};
  if (const auto* application = std::get_if<Application>(&identity_)) {
    payload.emplace("excluded", false);
    payload.emplace("appName", application->name);
    payload.emplace("appId", application->id);
    if (application->title) payload.emplace("windowTitle", *application->title);
  } else {
    payload.emplace("excluded", true);
  }
  return capture::factEnvelope(sourceId_, "system.foreground", "foreground", occurredAt_, nullptr, "",
                               JSONValue(std::move(payload)));
}

std::ostream& operator<<(std::ostream& out, const NativeForegroundFact&) {
  return out << NativeForegroundFact::description;
}

}  // namespace kw
