#include "ui/devtools/NativeStoreDeveloperTools.h"

#include <utility>

#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/log/NativeRuntimeLog.h"

namespace kw {

NativeStoreDeveloperTools::NativeStoreDeveloperTools(NativeStore& store, Reveal revealFile, Reveal openFolder)
    : store_(store), revealFile_(std::move(revealFile)), openFolder_(std::move(openFolder)) {}

NativePageCommands& NativeStoreDeveloperTools::pageCommands() { return store_.pageCommands(); }

ObserverSubscription NativeStoreDeveloperTools::onWillChange(std::function<void()> observer) {
  return store_.onSettingsWillChange(std::move(observer));
}

JSONValue NativeStoreDeveloperTools::settings() const { return store_.settings.get(); }

JSONValue NativeStoreDeveloperTools::snapshot() const { return store_.snapshot.get(); }

std::string NativeStoreDeveloperTools::statusLine() const { return store_.status.get(); }

std::optional<NativeDeveloperStore::Session> NativeStoreDeveloperTools::backendSession() const {
  if (!store_.backendSession) return std::nullopt;
  const auto& capabilities = store_.backendSession->capabilities();
  return Session{store_.backendSession->binding().endpoint, {capabilities.begin(), capabilities.end()}};
}

Task<void> NativeStoreDeveloperTools::patchSettings(JSONValue::Object patch) {
  return store_.patchSettings(std::move(patch), std::nullopt);
}

Task<JSONValue> NativeStoreDeveloperTools::diagnosticSnapshot(std::string level, std::string correlationId) {
  return store_.diagnosticSnapshot(std::move(level), std::move(correlationId));
}

Task<bool> NativeStoreDeveloperTools::exportDiagnostics(JSONValue document) {
  return store_.exportDiagnostics(std::move(document));
}

void NativeStoreDeveloperTools::clearRuntimeLog() { store_.diagnostics->clear(); }

void NativeStoreDeveloperTools::revealRuntimeLog() {
  if (revealFile_) revealFile_(store_.diagnostics->fileURL());
}

void NativeStoreDeveloperTools::openProfileFolder() {
  if (openFolder_) openFolder_(store_.profileRoot);
}

void NativeStoreDeveloperTools::recordFailure(std::string_view level, std::string_view event,
                                              const std::exception_ptr& error, std::string_view stage) {
  store_.recordFailure(level, event, error, stage);
}

}  // namespace kw
