#include "support/documents/DistributionRegistry.h"

#include <gtest/gtest.h>

#include "support/documents/ClientData.h"
#include "support/documents/ClientDataTexts.h"
#include "tests/support/documents/DocumentFixtures.h"

namespace kw {
namespace {

using Kind = DistributionError::Kind;

std::optional<Kind> failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DistributionError& e) {
    return e.kind();
  }
  return std::nullopt;
}

TEST(DistributionRegistryTest, DocumentHasTheEditionsInOrder) {
  const DistributionRegistry& registry = ClientData::distribution();
  EXPECT_EQ(registry.schemaVersion, 1);
  ASSERT_EQ(registry.entries.size(), 11u);
  EXPECT_EQ(registry.legacyChannels.size(), 6u);
  EXPECT_EQ(registry.entries.front().platform, ClientPlatform::macos);
  EXPECT_EQ(registry.entries.front().channel, ClientChannel::website);
  EXPECT_EQ(registry.entries.back().platform, ClientPlatform::android);
  EXPECT_EQ(registry.entries.back().channel, ClientChannel::selfHosted);
}

TEST(DistributionRegistryTest, LegacyWordsResolveOnTheDesktop) {
  struct Case {
    const char* word;
    ClientChannel channel;
    DistributionUpdater updater;
    DistributionOfficialSignIn signIn;
    bool sandboxed;
    bool hotkey;
    DistributionLegacyImport legacyImport;
    DistributionOfficialProfileDirectory folder;
    DistributionAnalyticsDistribution analytics;
  };
  using U = DistributionUpdater;
  using S = DistributionOfficialSignIn;
  using I = DistributionLegacyImport;
  using F = DistributionOfficialProfileDirectory;
  using A = DistributionAnalyticsDistribution;
  const Case cases[] = {
      {"direct", ClientChannel::website, U::selfupdate, S::email, false, true, I::probe, F::KelwickClient, A::direct},
      {"steam", ClientChannel::steam, U::steam, S::steam, false, true, I::probe, F::KelwickSteam, A::steam},
      {"mas", ClientChannel::appStore, U::store, S::email, true, false, I::userSelected, F::KelwickClient,
       A::app_store},
      {"local", ClientChannel::selfHosted, U::none, S::none, false, true, I::probe, F::KelwickClient, A::direct},
      {"evaluation", ClientChannel::selfHosted, U::none, S::none, false, true, I::probe, F::KelwickClient, A::direct},
      {"selfhosted", ClientChannel::selfHosted, U::none, S::none, false, true, I::probe, F::KelwickClient, A::direct},
  };
  const DistributionRegistry& registry = ClientData::distribution();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    DistributionCapabilities row = registry.resolve(ClientPlatform::macos, std::string_view(c.word));
    EXPECT_EQ(row.platform, ClientPlatform::macos);
    EXPECT_EQ(row.channel, c.channel);
    EXPECT_EQ(row.updater, c.updater);
    EXPECT_EQ(row.officialSignIn, c.signIn);
    EXPECT_EQ(row.sandboxed, c.sandboxed);
    EXPECT_EQ(row.globalHotkey, c.hotkey);
    EXPECT_EQ(row.legacyImport, c.legacyImport);
    EXPECT_EQ(row.selfHosted, c.channel == ClientChannel::selfHosted);
    EXPECT_EQ(row.officialProfileDirectory, c.folder);
    EXPECT_EQ(row.analyticsDistribution, c.analytics);
    EXPECT_EQ(registry.capabilities(ClientPlatform::macos, c.word), row);
  }
}

TEST(DistributionRegistryTest, UnknownWordsAndMissingEditionsFail) {
  const DistributionRegistry& registry = ClientData::distribution();
  struct Case {
    ClientPlatform platform;
    const char* word;
    std::optional<Kind> expected;
  };
  const Case cases[] = {
      {ClientPlatform::macos, "Steam", Kind::unknownLegacyChannel},
      {ClientPlatform::macos, "selfHosted", Kind::unknownLegacyChannel},
      {ClientPlatform::macos, "Local", Kind::unknownLegacyChannel},
      {ClientPlatform::macos, "", Kind::unknownLegacyChannel},
      {ClientPlatform::windows, "mas", Kind::unsupportedCombination},
      {ClientPlatform::ios, "direct", Kind::unsupportedCombination},
      {ClientPlatform::android, "steam", Kind::unsupportedCombination},
      {ClientPlatform::windows, "steam", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(failureOf([&] { registry.resolve(c.platform, std::string_view(c.word)); }), c.expected);
  }
  EXPECT_EQ(failureOf([&] { registry.resolve(ClientPlatform::windows, ClientChannel::appStore); }),
            Kind::unsupportedCombination);
  EXPECT_EQ(DistributionError(Kind::unknownLegacyChannel), DistributionError(Kind::unknownLegacyChannel));
}

TEST(DistributionRegistryTest, SelfHostedWordsAgreeOnEveryPlatform) {
  const DistributionRegistry& registry = ClientData::distribution();
  for (ClientPlatform p :
       {ClientPlatform::macos, ClientPlatform::windows, ClientPlatform::ios, ClientPlatform::android}) {
    DistributionCapabilities row = registry.resolve(p, std::string_view("selfhosted"));
    EXPECT_TRUE(row.selfHosted);
    EXPECT_EQ(registry.resolve(p, std::string_view("local")), row);
    EXPECT_EQ(registry.resolve(p, std::string_view("evaluation")), row);
  }
}

TEST(DistributionRegistryTest, FirstOfTwoRowsForOnePairWins) {
  std::string text = testing::changedDocument(client_data_text::distribution, [](JSONValue::Object& o) {
    JSONValue::Array& entries = *o["entries"].mutableArray();
    JSONValue copy = entries[0];
    (*copy.mutableObject())["updater"] = "none";
    entries.push_back(copy);
  });
  DistributionRegistry registry = ClientData::decodeDistribution(text);
  EXPECT_EQ(registry.resolve(ClientPlatform::macos, ClientChannel::website).updater, DistributionUpdater::selfupdate);
}

TEST(DistributionRegistryTest, RowsWithValuesOutsideTheirSetsAreUnreadable) {
  struct Case {
    const char* key;
    JSONValue value;
  };
  const Case cases[] = {
      {"sandboxed", JSONValue("false")},
      {"updater", JSONValue("sparkle")},
      {"platform", JSONValue("linux")},
      {"officialProfileDirectory", JSONValue("KelwickClient")},
      {"analyticsDistribution", JSONValue(nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string text = testing::changedDocument(client_data_text::distribution, [&](JSONValue::Object& o) {
      (*(*o["entries"].mutableArray())[4].mutableObject())[c.key] = c.value;
    });
    EXPECT_THROW(ClientData::decodeDistribution(text), ClientDataError);
  }
  std::string badWord = testing::changedDocument(client_data_text::distribution, [](JSONValue::Object& o) {
    (*o["legacyChannels"].mutableObject())["beta"] = "nightly";
  });
  EXPECT_THROW(ClientData::decodeDistribution(badWord), ClientDataError);
  std::string extraKey = testing::changedDocument(client_data_text::distribution, [](JSONValue::Object& o) {
    (*(*o["entries"].mutableArray())[0].mutableObject())["arch"] = "arm64";
  });
  EXPECT_EQ(ClientData::decodeDistribution(extraKey), ClientData::distribution());
}

TEST(DistributionRegistryTest, BuildWordWithoutAnEditionStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ClientData::distribution().capabilities(ClientPlatform::ios, "steam"), "\"steam\" has no edition");
}

TEST(DistributionRegistryTest, ProfileFoldersLiveInTheDataFolder) {
  using F = DistributionOfficialProfileDirectory;
  struct Case {
    F folder;
    const char* home;
    const char* xdg;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {F::KelwickClient, "/home/ada", "", "/home/ada/.local/share/Kelwick Client"},
      {F::KelwickSteam, "/home/ada/", "", "/home/ada/.local/share/Kelwick Steam"},
      {F::KelwickClient, "/home/ada", "/data/ada", "/data/ada/Kelwick Client"},
      {F::KelwickClient, "/home/ada", "/data/ada/", "/data/ada/Kelwick Client"},
      {F::KelwickClient, "/home/ada", "relative/share", "/home/ada/.local/share/Kelwick Client"},
      {F::KelwickClient, "", "", std::nullopt},
      {F::none, "/home/ada", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.home) + " | " + c.xdg);
    EXPECT_EQ(officialProfileFolder(c.folder, c.home, c.xdg), c.expected);
  }
}

}  // namespace
}  // namespace kw
