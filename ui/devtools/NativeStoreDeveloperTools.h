#pragma once

#include <filesystem>
#include <functional>

#include "app/devtools/NativeDeveloperStore.h"

namespace kw {

class NativeStore;

// The developer tools' view of the central store. The file manager is the
// program's: it hands in how a file is revealed and a folder opened.
class NativeStoreDeveloperTools final : public NativeDeveloperStore {
 public:
  using Reveal = std::function<void(const std::filesystem::path&)>;
  NativeStoreDeveloperTools(NativeStore& store, Reveal revealFile, Reveal openFolder);

  NativePageCommands& pageCommands() override;
  ObserverSubscription onWillChange(std::function<void()> observer) override;
  JSONValue settings() const override;
  JSONValue snapshot() const override;
  std::string statusLine() const override;
  std::optional<Session> backendSession() const override;
  Task<void> patchSettings(JSONValue::Object patch) override;
  Task<JSONValue> diagnosticSnapshot(std::string level, std::string correlationId) override;
  Task<bool> exportDiagnostics(JSONValue document) override;
  void clearRuntimeLog() override;
  void revealRuntimeLog() override;
  void openProfileFolder() override;
  void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                     std::string_view stage) override;

 private:
  NativeStore& store_;
  Reveal revealFile_;
  Reveal openFolder_;
};

}  // namespace kw
