#include "app/chatpage/NativeChatTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/design/BrannockTokens.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// 2026-05-14 00:00 in Shanghai (UTC+8, no daylight saving).
constexpr double kMidnight = 1778688000000.0;
constexpr double kMinute = 60000.0;
const NativeChatCalendar kShanghai{"Asia/Shanghai"};

JSONValue message(const char* role, double at, const char* text = "hi") {
  return JSONValue::object({{"role", JSONValue(role)}, {"text", JSONValue(text)}, {"createdAt", JSONValue(at)}});
}

class NativeChatTimelineTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }
};

TEST_F(NativeChatTimelineTest, TimelineIDs) {
  struct Case {
    const char* item;
    const char* id;
  };
  const Case cases[] = {
      {R"({"message": {"role": "assistant", "id": 42, "text": "x"}})", "message:42"},
      {R"({"role": "assistant", "id": "m-1"})", "message:m-1"},
      {R"({"role": "user", "cursor": "c9"})", "c9"},
      {R"({"kind": "session-divider", "sessionId": "s1", "id": "other", "role": "user"})", "session:s1"},
      {R"({"kind": "tool-event", "toolEvent": {"id": "t7"}, "id": "i"})", "tool:t7"},
      {R"({"kind": "tool-event", "toolEvent": {"id": ""}, "createdAt": 1500})", "tool-event:1500.0"},
      {R"({"kind": "system"})", "system:0.0"},
      {R"({"kind": "system", "createdAt": 1.5})", "system:1.5"},
      // A role other than the two keeps the message id out of it.
      {R"({"role": "system", "id": "plain"})", "plain"},
      // A time the calendar cannot hold counts as 0.
      {R"({"kind": "system", "createdAt": 1e300})", "system:0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(brannockTimelineID(parseJSON(c.item)), c.id) << c.item;
}

TEST_F(NativeChatTimelineTest, NonFiniteTimesCountAsZero) {
  const double bad[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 9e15};
  for (double value : bad) {
    JSONValue item = JSONValue::object({{"kind", JSONValue("system")}, {"createdAt", JSONValue(value)}});
    EXPECT_EQ(nativeChatItemMilliseconds(item), 0) << value;
    EXPECT_EQ(brannockTimelineID(item), "system:0.0") << value;
    // Every day rule works on the checked time and stays well-defined.
    EXPECT_FALSE(nativeChatShowsTimeSeparator(item, &item, kShanghai));
    EXPECT_EQ(nativeChatPeriodKey(item, kShanghai), nativeChatPeriodKey(JSONValue::object({}), kShanghai));
  }
  // The message's own time counts when the item has none.
  EXPECT_EQ(nativeChatItemMilliseconds(parseJSON(R"({"message": {"createdAt": 7}})")), 7);
  EXPECT_EQ(nativeChatItemMilliseconds(parseJSON(R"({"createdAt": 5, "message": {"createdAt": 7}})")), 5);
}

TEST_F(NativeChatTimelineTest, SeparatorsAvatarsAndSpacing) {
  const double nine = kMidnight + 9 * 60 * kMinute;
  const JSONValue first = message("user", nine);
  const JSONValue after600 = message("user", nine + 600000);
  const JSONValue after601 = message("user", nine + 601000);
  const JSONValue beforeMidnight = message("user", kMidnight - kMinute);
  const JSONValue afterMidnight = message("user", kMidnight + kMinute);
  EXPECT_TRUE(nativeChatShowsTimeSeparator(first, nullptr, kShanghai));
  EXPECT_FALSE(nativeChatShowsTimeSeparator(after600, &first, kShanghai));
  EXPECT_TRUE(nativeChatShowsTimeSeparator(after601, &first, kShanghai));
  EXPECT_FALSE(nativeChatShowsTimeSeparator(first, &after601, kShanghai));  // older than its predecessor
  EXPECT_TRUE(nativeChatShowsTimeSeparator(afterMidnight, &beforeMidnight, kShanghai));
  // Midnight is the zone's: in UTC the two lie on one day.
  EXPECT_FALSE(nativeChatShowsTimeSeparator(afterMidnight, &beforeMidnight, NativeChatCalendar{"UTC"}));

  // 08:00, 08:05, 13:00: the avatar heads the run, not its second message,
  // and again after the gap into the afternoon.
  const JSONValue a = message("assistant", kMidnight + 8 * 60 * kMinute);
  const JSONValue b = message("assistant", kMidnight + (8 * 60 + 5) * kMinute);
  const JSONValue c = message("assistant", kMidnight + 13 * 60 * kMinute);
  EXPECT_TRUE(nativeChatShowsAvatar(a, nullptr, kShanghai));
  EXPECT_FALSE(nativeChatShowsAvatar(b, &a, kShanghai));
  EXPECT_TRUE(nativeChatShowsAvatar(c, &b, kShanghai));
  // 11:59 then 12:00: one minute apart, but another part of the day.
  const JSONValue morning = message("assistant", kMidnight + (11 * 60 + 59) * kMinute);
  const JSONValue noon = message("assistant", kMidnight + 12 * 60 * kMinute);
  EXPECT_TRUE(nativeChatShowsAvatar(noon, &morning, kShanghai));
  EXPECT_FALSE(nativeChatShowsAvatar(first, nullptr, kShanghai));  // the user's message
  EXPECT_TRUE(nativeChatShowsAvatar(a, &first, kShanghai));

  EXPECT_EQ(nativeChatMessageSpacing(first, nullptr, kShanghai), BrannockSpace::xl());
  EXPECT_EQ(nativeChatMessageSpacing(message("user", nine + kMinute), &first, kShanghai), 4);
  EXPECT_EQ(nativeChatMessageSpacing(message("assistant", nine + kMinute), &first, kShanghai), BrannockSpace::xl());
  EXPECT_EQ(nativeChatMessageSpacing(after601, &first, kShanghai), BrannockSpace::xl());
}

TEST_F(NativeChatTimelineTest, PeriodKeys) {
  auto key = [](int hour, int minute) {
    return nativeChatPeriodKey(message("user", kMidnight + (hour * 60 + minute) * kMinute), kShanghai);
  };
  EXPECT_NE(key(11, 59), key(12, 0));
  EXPECT_EQ(key(12, 0), key(17, 59));
  EXPECT_EQ(key(12, 0), "1778688000.0:2");
}

TEST_F(NativeChatTimelineTest, LabelsInThreeLanguages) {
  const double now = kMidnight + 20 * 60 * kMinute;
  const JSONValue fiveToFive = message("user", kMidnight + (4 * 60 + 59) * kMinute);
  const JSONValue five = message("user", kMidnight + 5 * 60 * kMinute);
  const JSONValue nineOFive = message("user", kMidnight + (9 * 60 + 5) * kMinute);
  const JSONValue yesterdayEvening = message("user", kMidnight - 6 * 60 * kMinute);
  const JSONValue lastYear = message("user", kMidnight - 365.0 * 24 * 60 * kMinute + 10 * 60 * kMinute);
  struct Case {
    const char* language;
    const char* earlyToday;
    const char* morningToday;
    const char* yesterday;
    const char* lastYearPeriod;
    const char* lastYearSeparator;
  };
  const Case cases[] = {
      {"zh-CN", "今天 凌晨", "今天 上午", "昨天 晚上", "5月14日 上午", "5月14日 10:00"},
      {"en-US", "Today Early morning", "Today Morning", "Yesterday Evening", "May 14 Morning", "May 14 10:00"},
      {"ja-JP", "今日 未明", "今日 午前", "昨日 夜", "5月14日 午前", "5月14日 10:00"},
  };
  for (const Case& c : cases) {
    NativeLocalization::setLanguage(c.language);
    EXPECT_EQ(nativeChatPeriodLabel(fiveToFive, now, kShanghai), c.earlyToday) << c.language;
    EXPECT_EQ(nativeChatPeriodLabel(five, now, kShanghai), c.morningToday) << c.language;
    EXPECT_EQ(nativeChatPeriodLabel(yesterdayEvening, now, kShanghai), c.yesterday) << c.language;
    EXPECT_EQ(nativeChatPeriodLabel(lastYear, now, kShanghai), c.lastYearPeriod) << c.language;
    EXPECT_EQ(nativeChatTimeSeparatorLabel(nineOFive, now, kShanghai), "09:05") << c.language;
    EXPECT_EQ(nativeChatTimeSeparatorLabel(lastYear, now, kShanghai), c.lastYearSeparator) << c.language;
  }
}

TEST_F(NativeChatTimelineTest, MoodLabelsAndTrailingButton) {
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(nativeBrannockMoodLabel("sulking"), "Sulking");
  EXPECT_EQ(nativeBrannockMoodLabel("menacing"), "Menacing");
  EXPECT_EQ(nativeBrannockMoodLabel("Sulking"), "Sulking");  // unknown, returned as given
  EXPECT_EQ(nativeBrannockMoodLabel(" sulking"), " sulking");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(nativeBrannockMoodLabel("sulking"), "闹别扭");

  EXPECT_EQ(nativeChatTrailingButton(" \n\t ", false), NativeChatTrailingButton::microphone);
  EXPECT_EQ(nativeChatTrailingButton(" a ", false), NativeChatTrailingButton::send);
  EXPECT_EQ(nativeChatTrailingButton("", true), NativeChatTrailingButton::stop);
  EXPECT_EQ(nativeChatTrailingButton("a", true), NativeChatTrailingButton::stop);
}

TEST_F(NativeChatTimelineTest, Links) {
  using Runs = std::vector<NativeChatTextRun>;
  struct Case {
    const char* text;
    Runs runs;
  };
  const Case cases[] = {
      {"no links here", {{"no links here", {}}}},
      {"see https://example.com/a?b=1&c=2.", {{"see ", {}}, {"https://example.com/a?b=1&c=2", "https://example.com/a?b=1&c=2"}, {".", {}}}},
      {"HTTP://x.org", {{"HTTP://x.org", "HTTP://x.org"}}},
      {"mail mailto:a@b.c now", {{"mail ", {}}, {"mailto:a@b.c", "mailto:a@b.c"}, {" now", {}}}},
      {"看 https://例子.cn，好吗", {{"看 ", {}}, {"https://例子.cn", "https://例子.cn"}, {"，好吗", {}}}},
      {"javascript:alert(1)", {{"javascript:alert(1)", {}}}},
      {"ftp://x.org file:///etc", {{"ftp://x.org file:///etc", {}}}},
      {"https://", {{"https://", {}}}},
      {"xhttps://glued.org", {{"xhttps://glued.org", {}}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const NativeChatLinkedText linked = nativeChatLinkedText(c.text);
    EXPECT_EQ(linked.runs, c.runs) << c.text;
    EXPECT_EQ(linked.plain(), c.text);
  }
}

TEST_F(NativeChatTimelineTest, LinkedTextNeverBecomesMarkup) {
  const NativeChatLinkedText linked = nativeChatLinkedText("<b>x</b> & https://a.org/?q=\"><script>\n2nd");
  EXPECT_EQ(linked.html(),
            "&lt;b&gt;x&lt;/b&gt; &amp; <a href=\"https://a.org/?q=\">https://a.org/?q=</a>&quot;&gt;&lt;script&gt;<br/>2nd");
  EXPECT_EQ(nativeChatLinkedText("<a href='javascript:x'>y</a>").html(),
            "&lt;a href=&#39;javascript:x&#39;&gt;y&lt;/a&gt;");
}

}  // namespace

}  // namespace kw
