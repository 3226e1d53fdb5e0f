// What the device host reads of the machine: the kernel's power supplies in
// fixture trees, and the desktop's link opener as a real process.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/linux/SysfsPower.h"
#include "platform/linux/XdgDesktop.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using platform::BatteryReading;
using Supplies = std::map<std::string, std::map<std::string, std::string>>;

BatteryReading readTree(const Supplies& supplies) {
  kw::testing::TemporaryFolder root;
  for (const auto& [name, attributes] : supplies) {
    std::filesystem::create_directories(root / name);
    for (const auto& [attribute, value] : attributes) kw::testing::writeFile(root / name / attribute, value + "\n");
  }
  return platform::SysfsPower(root.path()).read();
}

TEST(SysfsPower, TheFirstReadableBatteryGivesTheLevelAndMainsTheSource) {
  const struct {
    const char* what;
    Supplies supplies;
    BatteryReading reading;
  } cases[] = {
      {"on battery", {{"BAT0", {{"type", "Battery"}, {"capacity", "90"}}}, {"AC", {{"type", "Mains"}, {"online", "0"}}}},
       {0.9, "battery"}},
      {"on the charger", {{"BAT0", {{"type", "Battery"}, {"capacity", "90"}}}, {"AC", {{"type", "Mains"}, {"online", "1"}}}},
       {0.9, "ac"}},
      {"energy counters", {{"BAT0", {{"type", "Battery"}, {"energy_now", "45000"}, {"energy_full", "50000"}}}},
       {0.9, "battery"}},
      {"charge counters", {{"BAT0", {{"type", "Battery"}, {"charge_now", "30"}, {"charge_full", "40"}}}},
       {0.75, "battery"}},
      {"above full", {{"BAT0", {{"type", "Battery"}, {"energy_now", "60"}, {"energy_full", "50"}}}}, {1.0, "battery"}},
      // A battery with nothing to tell, or an empty full value, is passed
      // over for the next in name order.
      {"first unreadable",
       {{"BAT0", {{"type", "Battery"}, {"energy_now", "5"}, {"energy_full", "0"}}},
        {"BAT1", {{"type", "Battery"}, {"capacity", "40"}}}},
       {0.4, "battery"}},
      {"name order", {{"BAT1", {{"type", "Battery"}, {"capacity", "10"}}}, {"BAT0", {{"type", "Battery"}, {"capacity", "20"}}}},
       {0.2, "battery"}},
      {"a desktop on mains", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, {1.0, "ac"}},
      {"only an empty battery", {{"BAT0", {{"type", "Battery"}, {"charge_now", "3"}, {"charge_full", "0"}}}}, {}},
      {"nothing", {}, {}},
      {"a mouse's battery is not the machine's",
       {{"hid-00:1f:20-battery", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "50"}}},
        {"macsmc-battery", {{"type", "Battery"}, {"scope", "System"}, {"capacity", "70"}}}},
       {0.7, "battery"}},
  };
  for (const auto& c : cases) EXPECT_EQ(readTree(c.supplies), c.reading) << c.what;
  EXPECT_EQ(platform::SysfsPower("/nonexistent/power_supply").read(), BatteryReading{});
}

// The opener gets the link as its one argument, exactly as given, and its
// exit status decides.
TEST(XdgDesktop, TheLinkIsTheOpenersOnlyArgumentAndItsStatusDecides) {
  kw::testing::TemporaryFolder folder;
  const auto opener = folder / "opener";
  const auto seen = folder / "seen";
  kw::testing::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen.string() +
                                     "'\ncase \"$1\" in *declined*) exit 3;; esac\nexit 0\n");
  ::chmod(opener.c_str(), 0700);
  platform::XdgDesktop desktop({}, opener.string());

  const std::string link = "https://example.com/?q=$(touch x);a b'c\"`id`";
  EXPECT_TRUE(desktop.openLink(link));
  EXPECT_EQ(kw::testing::readFile(seen), "1\n" + link + "\n");
  EXPECT_FALSE(desktop.openLink("https://example.com/declined"));
  EXPECT_FALSE(std::filesystem::exists(folder / "x"));
  EXPECT_FALSE(platform::XdgDesktop({}, (folder / "missing").string()).openLink("https://example.com"));
}

}  // namespace
}  // namespace kw
