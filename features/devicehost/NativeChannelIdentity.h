#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/documents/DistributionRegistry.h"
#include "support/json/JSONValue.h"

namespace kw {

// Which channel this build ships through and what follows from it: the
// edition's row in the registry, whether it is the self-hosted edition or
// has the global push-to-talk key, where its default profile lies, whether
// a chosen profile may be used by the sandboxed edition, and the secret
// store's service name. No state: every answer is computed from what it is
// given. Any thread.
struct NativeChannelIdentity {
  // "KelwickDistribution" of the build's information keys when it is text,
  // else "local".
  static std::string distribution(const JSONValue::Object& information);

  // The registry's desktop row for the word. A word the registry does not
  // know (the shell checks the build's word at start-up, so only a caller's
  // mistake gets here) reads as the self-hosted "local" row rather than
  // stopping the program.
  static DistributionCapabilities capabilities(std::string_view distribution);
  static bool selfHostedEdition(std::string_view distribution);
  static bool supportsGlobalVoiceHotkey(std::string_view distribution);

  // "Kelwick" in `dataFolder` (the XDG data folder) for the sandboxed
  // edition, else "Kelwick Native Evaluation" there.
  static std::filesystem::path profileRoot(std::string_view distribution, const std::filesystem::path& dataFolder);

  // Whether `profile` is the container or lies inside it once both are
  // resolved (symbolic links followed), by whole components.
  static bool allowsMasProfile(const std::filesystem::path& profile, const std::filesystem::path& container);

  // The secret store's service name for an application id: the Steam build
  // has its own, the three released ids keep theirs, anything else gets the
  // evaluation name so that evaluation builds never share items with
  // released ones.
  static std::string keychainService(std::string_view bundleIdentifier);
};

}  // namespace kw
