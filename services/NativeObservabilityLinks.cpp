// How the reporting path meets the runtime log and the edition registry.

#include "services/NativeObservability.h"
#include "support/documents/ClientData.h"
#include "support/documents/DistributionRegistry.h"
#include "support/log/NativeRuntimeLog.h"

namespace kw {

RuntimeLogSink NativeObservability::sinkFor(std::shared_ptr<const NativeRuntimeLog> log) {
  if (!log) return {};
  return [log](std::string_view level, std::string_view event, const JSONValue::Object& fields) {
    log->write(level, event, fields);
  };
}

void NativeObservability::failure(const NativeRuntimeLog& log, std::string_view level, std::string_view event,
                                  const std::exception_ptr& error, std::string_view stage) {
  const RuntimeLogSink sink = [&log](std::string_view lineLevel, std::string_view lineEvent,
                                     const JSONValue::Object& fields) { log.write(lineLevel, lineEvent, fields); };
  failure(sink, level, event, error, stage);
}

NativeObservability::EditionLookup NativeObservability::registryEditions() {
  return [](std::string_view distribution) -> std::optional<EditionFacts> {
    try {
      const auto row = ClientData::distribution().resolve(ClientPlatform::macos, distribution);
      return EditionFacts{row.selfHosted, row.sandboxed};
    } catch (const DistributionError&) {
      return std::nullopt;
    }
  };
}

}  // namespace kw
