#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/base/CodedError.h"

namespace kw {

class JSONValue;

// Closed value sets of the edition registry; each is read from the JSON
// string equal to its name, except the profile folder names.
enum class ClientPlatform { macos, windows, ios, android };
enum class ClientChannel { selfHosted, website, steam, appStore };
enum class DistributionUpdater { selfupdate, steam, store, none };
enum class DistributionOfficialSignIn { email, steam, pairingOnly, none };
enum class DistributionLegacyImport { probe, userSelected, none };
// JSON "Kelwick Steam", "Kelwick Client", "none": the folder name itself.
enum class DistributionOfficialProfileDirectory { KelwickSteam, KelwickClient, none };
enum class DistributionAnalyticsDistribution { steam, app_store, direct };

// The JSON string of each value.
std::string_view jsonName(ClientPlatform value);
std::string_view jsonName(ClientChannel value);
std::string_view jsonName(DistributionUpdater value);
std::string_view jsonName(DistributionOfficialSignIn value);
std::string_view jsonName(DistributionLegacyImport value);
std::string_view jsonName(DistributionOfficialProfileDirectory value);
std::string_view jsonName(DistributionAnalyticsDistribution value);

// What one edition (platform and channel) does.
struct DistributionCapabilities {
  ClientPlatform platform = ClientPlatform::macos;
  ClientChannel channel = ClientChannel::selfHosted;
  DistributionUpdater updater = DistributionUpdater::none;
  DistributionOfficialSignIn officialSignIn = DistributionOfficialSignIn::none;
  bool sandboxed = false;
  bool globalHotkey = false;
  DistributionLegacyImport legacyImport = DistributionLegacyImport::none;
  bool selfHosted = false;
  DistributionOfficialProfileDirectory officialProfileDirectory = DistributionOfficialProfileDirectory::none;
  DistributionAnalyticsDistribution analyticsDistribution = DistributionAnalyticsDistribution::direct;

  bool operator==(const DistributionCapabilities&) const = default;
};

class DistributionError : public std::exception, public CodedError {
 public:
  enum class Kind { unsupportedCombination, unknownLegacyChannel };
  explicit DistributionError(Kind kind) : kind_(kind) {}
  Kind kind() const noexcept { return kind_; }
  const char* what() const noexcept override;
  std::string_view failureKind() const noexcept override { return "distributionerror"; }
  friend bool operator==(const DistributionError& a, const DistributionError& b) { return a.kind_ == b.kind_; }

 private:
  Kind kind_;
};

// The edition registry: legacy distribution words to channels, and one row
// per edition. This program is the desktop edition and asks for the
// `macos` rows; facts about the machine itself (operating system,
// architecture, paths) come from the machine, not from here.
struct DistributionRegistry {
  std::int64_t schemaVersion = 0;
  std::map<std::string, ClientChannel> legacyChannels;
  std::vector<DistributionCapabilities> entries;  // document order

  // The first row for the pair; throws DistributionError unsupportedCombination.
  DistributionCapabilities resolve(ClientPlatform platform, ClientChannel channel) const;
  // The word is looked up exactly (letter case included); throws
  // DistributionError unknownLegacyChannel, or unsupportedCombination.
  DistributionCapabilities resolve(ClientPlatform platform, std::string_view legacyDistribution) const;
  // For the build's own word, which the build guarantees to be listed with a
  // row on its platform: anything else is a defective build and stops the
  // program.
  DistributionCapabilities capabilities(ClientPlatform platform, std::string_view legacyDistribution) const;

  bool operator==(const DistributionRegistry&) const = default;

  // Throws DocumentDecodingError; a value outside its set is an error too.
  static DistributionRegistry decode(const JSONValue& document);
};

// The profile folder of an edition: the folder named by the row under the
// XDG data folder (`xdgDataHome` when it is an absolute path, else
// `home`/.local/share). None for the "none" folder or without a usable base.
std::optional<std::string> officialProfileFolder(DistributionOfficialProfileDirectory directory, std::string_view home,
                                                 std::string_view xdgDataHome);
// The same with HOME and XDG_DATA_HOME of this process.
std::optional<std::string> officialProfileFolder(DistributionOfficialProfileDirectory directory);

}  // namespace kw
