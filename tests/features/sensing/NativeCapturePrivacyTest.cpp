#include "features/sensing/NativeCapturePrivacy.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeWindowSource.h"
#include "support/json/JSON.h"

namespace {

using kw::platform::WindowFacts;

kw::CapturePrivacyDefaults document() {
  kw::CapturePrivacyDefaults d;
  d.schemaVersion = 1;
  d.applications = {
      {"KeePassXC", {"org.keepassxc.keepassxc"}, {"KeePassXC.exe"}, {"keepassxc", "KeePassXC", "org.keepassxc.KeePassXC"}},
      // Known on Windows only: excludes nothing here.
      {"KeePass", {}, {"KeePass.exe"}, {}},
  };
  d.privateWindowTitleMarkers = {"Private Browsing", "Incognito", "无痕"};
  return d;
}

TEST(NativeCapturePrivacy, ReadsTheLinuxIdsAndTheUsersLowerCased) {
  const NativeCapturePrivacy privacy({"Org.Example.Vault", "KEEPASSXC"}, document());
  EXPECT_EQ(privacy.bundleIDs,
            (std::set<std::string>{"keepassxc", "org.keepassxc.keepassxc", "org.example.vault"}));
  EXPECT_EQ(privacy.titleMarkers, (std::vector<std::string>{"private browsing", "incognito", "无痕"}));
}

TEST(NativeCapturePrivacy, Reasons) {
  const NativeCapturePrivacy privacy({}, document());
  struct Case {
    std::optional<std::string> id;
    std::optional<std::string> title;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"KeePassXC", "Passwords", "excluded_application"},
      {"keepass.exe", "x", std::nullopt},
      {"firefox", "Mozilla Firefox — PRIVATE browsing", "private_window"},
      {"firefox", "新标签页 - 无痕模式", "private_window"},
      {"firefox", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"org.keepassxc.KeePassXC", "Private Browsing", "excluded_application"},
  };
  for (const Case& c : cases) EXPECT_EQ(privacy.reason(c.id, c.title), c.reason) << c.id.value_or("-");
  // Any of a window's ids excludes it.
  EXPECT_EQ(privacy.reason(std::vector<std::string>{"Navigator", "KeePassXC"}, std::nullopt), "excluded_application");
}

WindowFacts window(std::uint32_t id, std::vector<std::string> ids, std::optional<std::string> title,
                   WindowFacts::MapState state = WindowFacts::MapState::viewable) {
  WindowFacts w;
  w.id = id + 1000;
  w.client = id;
  w.applicationIDs = std::move(ids);
  w.title = std::move(title);
  w.mapState = state;
  return w;
}

TEST(NativeCapturePrivacy, ForegroundReasons) {
  const NativeCapturePrivacy privacy({}, document());
  kw::platform::FakeWindowSource source;
  source.stack = {window(1, {"xterm", "XTerm"}, "shell"), window(2, {"keepassxc", "KeePassXC"}, "db"),
                  window(3, {"firefox"}, "Private Browsing"),
                  window(4, {"keepassxc"}, "hidden", WindowFacts::MapState::unmapped),
                  window(5, {"gedit"}, "hidden", WindowFacts::MapState::unmapped)};
  struct Case {
    std::optional<std::uint32_t> active;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {1, std::nullopt},
      {1001, std::nullopt},  // the frame named instead of the client
      {2, "excluded_application"},
      {3, "private_window"},
      {4, "excluded_application"},  // decided before the window is looked at
      {5, "no_foreground_window"},
      {99, "no_foreground_window"},
      {std::nullopt, "no_foreground_window"},
  };
  for (const Case& c : cases) {
    source.active = c.active;
    EXPECT_EQ(privacy.currentForegroundReason(source), c.reason) << c.active.value_or(0);
  }
}

TEST(NativeCapturePrivacy, UserIdsFromTheSettingsValue) {
  EXPECT_EQ(nativeExcludedApplicationIDs(nullptr), std::vector<std::string>{});
  const kw::JSONValue notAList = kw::parseJSON(R"({"bundleID":"a"})");
  EXPECT_EQ(nativeExcludedApplicationIDs(&notAList), std::vector<std::string>{});
  const kw::JSONValue list =
      kw::parseJSON(R"([{"bundleID":"a","name":"A"},{"name":"no id"},{"bundleID":3},"x",{"bundleID":"b"}])");
  EXPECT_EQ(nativeExcludedApplicationIDs(&list), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
