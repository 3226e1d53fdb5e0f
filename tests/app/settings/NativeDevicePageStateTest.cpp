#include "app/settings/NativeDevicePageState.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

using Platform = PairedDevice::Platform;
namespace Page = NativeDevicePage;

PairedDevice device(std::string id, std::string label, std::int64_t createdAt = 0, std::int64_t expiresAt = 0,
                    bool revoked = false, Platform platform = Platform::ios) {
  return PairedDevice{std::move(id), platform, std::move(label), createdAt, expiresAt, revoked};
}

std::vector<std::string> ids(const std::vector<PairedDevice>& devices) {
  std::vector<std::string> out;
  for (const PairedDevice& d : devices) out.push_back(d.deviceId);
  return out;
}

// Dates are read in a fixed zone and the interface language the test sets.
class DevicePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = icu::TimeZone::createDefault();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
  }
  void TearDown() override {
    icu::TimeZone::adoptDefault(saved_);
    NativeLocalization::setLanguage("zh-CN");
  }

 private:
  icu::TimeZone* saved_ = nullptr;
};

TEST_F(DevicePageTest, applyMergesByIdKeepingTheFirstPlaceAndTakesThePageCursor) {
  NativeDevicePageState state;
  state.apply({{device("a", "A"), device("b", "B"), device("a", "A twice")}, "next"}, true);
  EXPECT_EQ(ids(state.items), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state.items[0].label, "A twice");
  EXPECT_EQ(state.nextCursor, "next");

  // Page two repeats "b" with newer data: it stays second, no duplicate.
  state.apply({{device("c", "C"), device("b", "B renamed", 0, 0, true)}, std::nullopt}, false);
  EXPECT_EQ(ids(state.items), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(state.items[1].label, "B renamed");
  EXPECT_TRUE(state.items[1].revoked);
  EXPECT_EQ(state.nextCursor, std::nullopt);

  // A reload starts over from its own page.
  state.apply({{device("c", "C")}, "again"}, true);
  EXPECT_EQ(ids(state.items), (std::vector<std::string>{"c"}));
  EXPECT_EQ(state.nextCursor, "again");
}

TEST_F(DevicePageTest, thisComputerComesFirstAndTheRestKeepTheirOrder) {
  const std::vector<PairedDevice> listed{device("p", "P"), device("q", "Q"), device("me", "Me"), device("r", "R")};
  EXPECT_EQ(ids(Page::orderedDevices(listed, "me")), (std::vector<std::string>{"me", "p", "q", "r"}));
  EXPECT_EQ(ids(Page::orderedDevices(listed, "")), ids(listed));
}

TEST_F(DevicePageTest, equalLabelsShowTheirOwnCreationDayInTheInterfaceLanguage) {
  // 2026-03-05 and 2026-11-20, mid-day in Shanghai.
  const std::vector<PairedDevice> listed{device("l1", "Work laptop", 1'772'683'200'000),
                                         device("l2", "Work laptop", 1'795'147'200'000, 2),
                                         device("l3", "work laptop", 1'772'683'200'000), device("p", "Phone")};
  struct Case {
    const char* language;
    const char* first;
    const char* second;
  };
  for (const Case& c : {Case{"zh-CN", "3月5日", "11月20日"}, Case{"en-US", "Mar 5", "Nov 20"},
                        Case{"ja-JP", "3月5日", "11月20日"}}) {
    SCOPED_TRACE(c.language);
    NativeLocalization::setLanguage(c.language);
    EXPECT_EQ(Page::duplicateLabelDate(listed[0], listed), c.first);
    EXPECT_EQ(Page::duplicateLabelDate(listed[1], listed), c.second);
  }
  // A difference of letter case is a different label; a label of its own
  // gets no date.
  EXPECT_EQ(Page::duplicateLabelDate(listed[2], listed), std::nullopt);
  EXPECT_EQ(Page::duplicateLabelDate(listed[3], listed), std::nullopt);
  // The same device listed alone has no twin.
  EXPECT_EQ(Page::duplicateLabelDate(listed[0], {listed[0]}), std::nullopt);

  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(Page::detailLine(listed[1], listed, 0), "iOS · Authorized · Nov 20");
  EXPECT_EQ(Page::detailLine(listed[3], listed, 1), "iOS · Authorization expired");
}

TEST_F(DevicePageTest, statusAgainstTheWallClock) {
  const std::int64_t now = 1'800'000'000'000;
  struct Case {
    PairedDevice device;
    const char* status;
  };
  for (const Case& c : {Case{device("a", "A", 0, now + 1), "已授权"}, Case{device("b", "B", 0, now), "授权已过期"},
                        Case{device("c", "C", 0, now - 1), "授权已过期"},
                        Case{device("d", "D", 0, now + 1, true), "授权已撤销"}}) {
    EXPECT_EQ(Page::status(c.device, now), c.status) << c.device.deviceId;
  }
}

TEST_F(DevicePageTest, readableErrorNeverShowsTheFailureText) {
  struct Case {
    const char* failure;
    const char* shown;
  };
  for (const Case& c : {Case{"backend_not_connected", "还没有连接，连上后会显示设备。"},
                        Case{"local_voice_unavailable", "还没有连接，连上后会显示设备。"},
                        Case{"http_error", "暂时读不到设备，请稍后再试。"},
                        Case{"", "暂时读不到设备，请稍后再试。"},
                        Case{"<b>Not_Connected</b>", "暂时读不到设备，请稍后再试。"}}) {
    EXPECT_EQ(Page::readableError(c.failure), c.shown) << c.failure;
  }
}

TEST_F(DevicePageTest, badgeSaysBrannockIsHereOnlyWhenThePresenceIsThisComputerOffStage) {
  struct Case {
    const char* presence;
    bool onStage;
    std::optional<std::string> binding;
    const char* badge;
  };
  for (const Case& c : {
           Case{R"({"deviceId":"me","surfaceRole":"desktop"})", false, "me", "Brannock 在这里"},
           Case{R"({"deviceId":"me","surfaceRole":"stage","stageFor":"me"})", true, "me", "这台电脑"},
           Case{R"({"deviceId":"phone"})", false, "me", "这台电脑"},
           Case{R"({"deviceId":"me"})", false, std::nullopt, "这台电脑"},
           Case{"null", false, "me", "这台电脑"},
       }) {
    EXPECT_EQ(Page::thisDeviceBadge(parseJSON(c.presence), c.onStage, c.binding), c.badge) << c.presence;
  }
}

TEST_F(DevicePageTest, shortIdsAndExpiryTexts) {
  EXPECT_EQ(Page::shortDeviceID("device-0123456789abcdef"), "89abcdef");
  EXPECT_EQ(Page::shortDeviceID("short"), "short");
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(Page::mediumDate(1'795'147'200'000), "Nov 20, 2026");
  EXPECT_EQ(Page::mediumDate(std::int64_t{1} << 60), "");
  EXPECT_FALSE(Page::shortTime(1'795'147'200'000).empty());
  EXPECT_EQ(Page::platformName(Platform::android), "Android");
}

}  // namespace

}  // namespace kw
