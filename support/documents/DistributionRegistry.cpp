#include "support/documents/DistributionRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "support/documents/ClientDataError.h"
#include "support/json/JSONRecordReader.h"

namespace kw {
namespace {

constexpr std::pair<ClientPlatform, std::string_view> kPlatforms[] = {{ClientPlatform::macos, "macos"},
                                                                      {ClientPlatform::windows, "windows"},
                                                                      {ClientPlatform::ios, "ios"},
                                                                      {ClientPlatform::android, "android"}};
constexpr std::pair<ClientChannel, std::string_view> kChannels[] = {{ClientChannel::selfHosted, "selfHosted"},
                                                                    {ClientChannel::website, "website"},
                                                                    {ClientChannel::steam, "steam"},
                                                                    {ClientChannel::appStore, "appStore"}};
constexpr std::pair<DistributionUpdater, std::string_view> kUpdaters[] = {
    {DistributionUpdater::selfupdate, "selfupdate"},
    {DistributionUpdater::steam, "steam"},
    {DistributionUpdater::store, "store"},
    {DistributionUpdater::none, "none"}};
constexpr std::pair<DistributionOfficialSignIn, std::string_view> kSignIns[] = {
    {DistributionOfficialSignIn::email, "email"},
    {DistributionOfficialSignIn::steam, "steam"},
    {DistributionOfficialSignIn::pairingOnly, "pairingOnly"},
    {DistributionOfficialSignIn::none, "none"}};
constexpr std::pair<DistributionLegacyImport, std::string_view> kImports[] = {
    {DistributionLegacyImport::probe, "probe"},
    {DistributionLegacyImport::userSelected, "userSelected"},
    {DistributionLegacyImport::none, "none"}};
constexpr std::pair<DistributionOfficialProfileDirectory, std::string_view> kDirectories[] = {
    {DistributionOfficialProfileDirectory::KelwickSteam, "Kelwick Steam"},
    {DistributionOfficialProfileDirectory::KelwickClient, "Kelwick Client"},
    {DistributionOfficialProfileDirectory::none, "none"}};
constexpr std::pair<DistributionAnalyticsDistribution, std::string_view> kAnalytics[] = {
    {DistributionAnalyticsDistribution::steam, "steam"},
    {DistributionAnalyticsDistribution::app_store, "app_store"},
    {DistributionAnalyticsDistribution::direct, "direct"}};

template <typename E, std::size_t N>
std::string_view nameIn(const std::pair<E, std::string_view> (&table)[N], E value) {
  for (const auto& [v, name] : table) {
    if (v == value) return name;
  }
  return {};
}

template <typename E, std::size_t N>
E valueNamed(const std::pair<E, std::string_view> (&table)[N], const std::string& text, const std::string& path) {
  for (const auto& [v, name] : table) {
    if (name == text) return v;
  }
  throw DocumentDecodingError(DocumentDecodingError::Kind::dataCorrupted, path,
                              "The value \"" + text + "\" at " + path + " is not one of its set.");
}

template <typename E, std::size_t N>
E field(const JSONRecordReader& row, const std::pair<E, std::string_view> (&table)[N], std::string_view key) {
  return valueNamed(table, row.string(key), row.pathOf(key));
}

}  // namespace

std::string_view jsonName(ClientPlatform value) { return nameIn(kPlatforms, value); }
std::string_view jsonName(ClientChannel value) { return nameIn(kChannels, value); }
std::string_view jsonName(DistributionUpdater value) { return nameIn(kUpdaters, value); }
std::string_view jsonName(DistributionOfficialSignIn value) { return nameIn(kSignIns, value); }
std::string_view jsonName(DistributionLegacyImport value) { return nameIn(kImports, value); }
std::string_view jsonName(DistributionOfficialProfileDirectory value) { return nameIn(kDirectories, value); }
std::string_view jsonName(DistributionAnalyticsDistribution value) { return nameIn(kAnalytics, value); }

const char* DistributionError::what() const noexcept {
  return kind_ == Kind::unsupportedCombination ? "unsupportedCombination" : "unknownLegacyChannel";
}

DistributionCapabilities DistributionRegistry::resolve(ClientPlatform platform, ClientChannel channel) const {
  for (const DistributionCapabilities& row : entries) {
    if (row.platform == platform && row.channel == channel) return row;
  }
  throw DistributionError(DistributionError::Kind::unsupportedCombination);
}

DistributionCapabilities DistributionRegistry::resolve(ClientPlatform platform,
                                                       std::string_view legacyDistribution) const {
  auto found = legacyChannels.find(std::string(legacyDistribution));
  if (found == legacyChannels.end()) throw DistributionError(DistributionError::Kind::unknownLegacyChannel);
  return resolve(platform, found->second);
}

DistributionCapabilities DistributionRegistry::capabilities(ClientPlatform platform,
                                                            std::string_view legacyDistribution) const {
  try {
    return resolve(platform, legacyDistribution);
  } catch (const DistributionError& e) {
    std::fprintf(stderr, "Fatal error: the build's distribution \"%.*s\" has no edition on %.*s (%s)\n",
                 static_cast<int>(legacyDistribution.size()), legacyDistribution.data(),
                 static_cast<int>(jsonName(platform).size()), jsonName(platform).data(), e.what());
    std::abort();
  }
}

DistributionRegistry DistributionRegistry::decode(const JSONValue& document) {
  JSONRecordReader root(document, "");
  DistributionRegistry registry;
  registry.schemaVersion = root.integer("schemaVersion");
  std::string channelsPath = root.pathOf("legacyChannels");
  for (const auto& [word, value] : root.members("legacyChannels")) {
    std::string path = channelsPath + "." + word;
    registry.legacyChannels.emplace(word, valueNamed(kChannels, readJSONString(value, path), path));
  }
  for (const JSONRecordReader& row : root.objects("entries")) {
    DistributionCapabilities c;
    c.platform = field(row, kPlatforms, "platform");
    c.channel = field(row, kChannels, "channel");
    c.updater = field(row, kUpdaters, "updater");
    c.officialSignIn = field(row, kSignIns, "officialSignIn");
    c.sandboxed = row.boolean("sandboxed");
    c.globalHotkey = row.boolean("globalHotkey");
    c.legacyImport = field(row, kImports, "legacyImport");
    c.selfHosted = row.boolean("selfHosted");
    c.officialProfileDirectory = field(row, kDirectories, "officialProfileDirectory");
    c.analyticsDistribution = field(row, kAnalytics, "analyticsDistribution");
    registry.entries.push_back(c);
  }
  return registry;
}

std::optional<std::string> officialProfileFolder(DistributionOfficialProfileDirectory directory, std::string_view home,
                                                 std::string_view xdgDataHome) {
  if (directory == DistributionOfficialProfileDirectory::none) return std::nullopt;
  std::string base;
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base
  // directory rules ask, rather than resolved against the working folder.
  if (!xdgDataHome.empty() && xdgDataHome.front() == '/') {
    base = std::string(xdgDataHome);
  } else if (!home.empty() && home.front() == '/') {
    base = std::string(home);
    if (base.back() != '/') base += '/';
    base += ".local/share";
  } else {
    return std::nullopt;
  }
  if (base.back() != '/') base += '/';
  return base + std::string(jsonName(directory));
}

std::optional<std::string> officialProfileFolder(DistributionOfficialProfileDirectory directory) {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  return officialProfileFolder(directory, home ? home : "", xdg ? xdg : "");
}

}  // namespace kw
