#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "features/account/NativeSteamProviding.h"

namespace kw {

class SharedEngineProcess;

// The Steam provider over a helper program run under the guardian. This
// platform has no Steam SDK to build the helper against, so the client
// keeps what it was made with, starts nothing, and fails every operation
// with "steam_helper_unavailable", recording the failure with the stage
// that met it ("start", "ticket" or "shutdown").
class NativeSteamHelperClient final : public NativeSteamProviding {
 public:
  // Records one failure of the helper: its code and stage.
  using FailureRecorder = std::function<void(std::string_view code, std::string_view stage)>;
  // Starts the helper; the client calls it on first use.
  using ProcessStart = std::function<std::shared_ptr<SharedEngineProcess>()>;

  static constexpr std::string_view unavailableCode = "steam_helper_unavailable";

  // An empty recorder records "official.steam_failed" with the code and
  // stage at level "error" through the program's failure reporting; an
  // empty start runs the helper under the guardian in the helper's folder
  // with `--sdk-dir <sdk>` and this process's environment.
  NativeSteamHelperClient(std::filesystem::path helper, std::filesystem::path sdk, std::filesystem::path guardian,
                          double readyTimeout, double commandTimeout, FailureRecorder recordFailure = {},
                          ProcessStart startProcess = {});

  Task<void> start() override;
  Task<std::string> webAPITicket(std::string identity) override;
  Task<void> shutdown() override;

  const std::filesystem::path& helper() const noexcept { return helper_; }
  const std::filesystem::path& sdk() const noexcept { return sdk_; }
  const std::filesystem::path& guardian() const noexcept { return guardian_; }
  double readyTimeout() const noexcept { return readyTimeout_; }
  double commandTimeout() const noexcept { return commandTimeout_; }

  // The default recorder.
  static void recordWithObservability(std::string_view code, std::string_view stage);

 private:
  [[noreturn]] void fail(std::string_view stage) const;

  std::filesystem::path helper_;
  std::filesystem::path sdk_;
  std::filesystem::path guardian_;
  double readyTimeout_;
  double commandTimeout_;
  FailureRecorder recordFailure_;
  ProcessStart startProcess_;
};

}  // namespace kw
