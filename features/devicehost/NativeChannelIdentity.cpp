#include "features/devicehost/NativeChannelIdentity.h"

#include "support/documents/ClientData.h"
#include "support/files/CanonicalPath.h"

namespace kw {

std::string NativeChannelIdentity::distribution(const JSONValue::Object& information) {
  const auto found = information.find("KelwickDistribution");
  if (found != information.end() && found->second.string() != nullptr) return *found->second.string();
  return "local";
}

DistributionCapabilities NativeChannelIdentity::capabilities(std::string_view distribution) {
  const DistributionRegistry& registry = ClientData::distribution();
  try {
    return registry.resolve(ClientPlatform::macos, distribution);
  } catch (const DistributionError&) {
    return registry.capabilities(ClientPlatform::macos, "local");
  }
}

bool NativeChannelIdentity::selfHostedEdition(std::string_view distribution) {
  return capabilities(distribution).selfHosted;
}

bool NativeChannelIdentity::supportsGlobalVoiceHotkey(std::string_view distribution) {
  return capabilities(distribution).globalHotkey;
}

std::filesystem::path NativeChannelIdentity::profileRoot(std::string_view distribution,
                                                         const std::filesystem::path& dataFolder) {
  if (capabilities(distribution).sandboxed) return dataFolder / "Kelwick";
  return dataFolder / "Kelwick Native Evaluation";
}

bool NativeChannelIdentity::allowsMasProfile(const std::filesystem::path& profile,
                                             const std::filesystem::path& container) {
  if (profile.empty() || container.empty()) return false;
  const std::string base = canonicalPath(container).string();
  const std::string path = canonicalPath(profile).string();
  if (base.empty() || path.empty()) return false;
  if (path == base) return true;
  // "container2" beside "container" is not inside it.
  const std::string prefix = base.ends_with('/') ? base : base + "/";
  return path.starts_with(prefix);
}

std::string NativeChannelIdentity::keychainService(std::string_view bundleIdentifier) {
  if (bundleIdentifier == "vantrel.kelwick.steam") return "vantrel.kelwick.native-steam";
  for (const std::string_view kept :
       {"vantrel.kelwick.macos", "vantrel.kelwick.mas-candidate", "vantrel.kelwick.native-preview"}) {
    if (bundleIdentifier == kept) return std::string(kept);
  }
  return "vantrel.kelwick.native-evaluation";
}

}  // namespace kw
