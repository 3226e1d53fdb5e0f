#include "features/account/NativeSteamHelperClient.h"

#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

#include "services/NativeObservability.h"
#include "services/SharedEngineProcess.h"
#include "support/base/NativeError.h"

extern char** environ;

namespace kw {

namespace {

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> values;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    values.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return values;
}

}  // namespace

NativeSteamHelperClient::NativeSteamHelperClient(std::filesystem::path helper, std::filesystem::path sdk,
                                                 std::filesystem::path guardian, double readyTimeout,
                                                 double commandTimeout, FailureRecorder recordFailure,
                                                 ProcessStart startProcess)
    : helper_(std::move(helper)),
      sdk_(std::move(sdk)),
      guardian_(std::move(guardian)),
      readyTimeout_(readyTimeout),
      commandTimeout_(commandTimeout),
      recordFailure_(recordFailure ? std::move(recordFailure) : FailureRecorder(&recordWithObservability)),
      startProcess_(std::move(startProcess)) {
  if (!startProcess_) {
    startProcess_ = [helper = helper_, sdk = sdk_, guardian = guardian_] {
      return SharedEngineProcess::start(guardian.string(), helper.parent_path().string(),
                                        {helper.string(), "--sdk-dir", sdk.string()}, processEnvironment(),
                                        SharedEngineProcess::Purpose::officialAccount);
    };
  }
}

void NativeSteamHelperClient::recordWithObservability(std::string_view code, std::string_view stage) {
  NativeObservability::State& state = NativeObservability::state();
  NativeObservability::logAndReport(state.sink(), "error", "official.steam_failed", code, stage, true, state);
}

void NativeSteamHelperClient::fail(std::string_view stage) const {
  recordFailure_(unavailableCode, stage);
  throw NativeError(std::string(unavailableCode));
}

Task<void> NativeSteamHelperClient::start() {
  fail("start");
  co_return;
}

Task<std::string> NativeSteamHelperClient::webAPITicket(std::string) {
  fail("ticket");
  co_return std::string();
}

Task<void> NativeSteamHelperClient::shutdown() {
  fail("shutdown");
  co_return;
}

}  // namespace kw
