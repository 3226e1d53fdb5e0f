#include "app/home/NativeMatterDetail.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <memory>
#include <string>
#include <vector>

#include "app/design/BrannockText.h"
#include "support/text/Text.h"
#include "tests/app/detail/FakeDetailStore.h"

namespace kw {

namespace {

using testing::FakeDetailStore;

JSONValue record(const char* cardID, JSONValue startAt, const std::string& title = "", JSONValue endAt = JSONValue()) {
  JSONValue::Object object{{"cardId", JSONValue(cardID)}, {"title", JSONValue(title)}};
  if (!startAt.isNull()) object.emplace("startAt", std::move(startAt));
  if (!endAt.isNull()) object.emplace("endAt", std::move(endAt));
  return JSONValue(std::move(object));
}

JSONValue matter(JSONValue records, const char* id = "m-1", const char* name = "Quarterly report") {
  return JSONValue::object({{"id", JSONValue(id)}, {"name", JSONValue(name)}, {"records", std::move(records)}});
}

// The user's time zone for one test: dates and clocks are local.
class LocalZone {
 public:
  explicit LocalZone(const char16_t* id) : saved_(icu::TimeZone::createDefault()) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
  }
  ~LocalZone() { icu::TimeZone::adoptDefault(saved_.release()); }

 private:
  std::unique_ptr<icu::TimeZone> saved_;
};

TEST(NativeMatterDetailTest, TheNameOfAMatterLine) {
  EXPECT_EQ(nativeMatterName(matter(JSONValue(), "unclassified", "Leftovers"), "en-US"), "Unclassified records");
  EXPECT_EQ(nativeMatterName(matter(JSONValue(), "unclassified", "Leftovers"), "zh-CN"), "未归类记录");
  EXPECT_EQ(nativeMatterName(matter(JSONValue(), "m-1"), "en-US"), "Quarterly report");
  EXPECT_EQ(nativeMatterName(JSONValue::object({{"id", JSONValue("m-2")}}), "en-US"), "");
  EXPECT_EQ(nativeMatterName(JSONValue(), "en-US"), "");
}

TEST(NativeMatterDetailTest, RowsAreNewestFirstStableAndEveryRecordShows) {
  LocalZone zone(u"America/New_York");
  const JSONValue line = matter(JSONValue::array({
      record("a", JSONValue(300000), "first"),
      record("b", JSONValue(100000), "second"),
      record("c", JSONValue(300000), "third"),
      record("d", JSONValue(), "no start"),
      // The same card, start and end twice: two rows all the same.
      record("e", JSONValue(200000), "repeat", JSONValue(250000)),
      record("e", JSONValue(200000), "repeat", JSONValue(250000)),
  }));
  const auto rows = nativeMatterRecordRows(line, "en-US");
  std::vector<std::string> titles;
  std::vector<std::string> keys;
  for (const auto& row : rows) {
    titles.push_back(row.title);
    keys.push_back(row.key);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"first", "third", "repeat", "repeat", "second", "no start"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"a:300000.0:0.0", "c:300000.0:0.0", "e:200000.0:250000.0",
                                            "e:200000.0:250000.0#2", "b:100000.0:0.0", "d:0.0:0.0"}));
  EXPECT_EQ(rows[0].index, 0u);
  EXPECT_EQ(rows[1].index, 2u);
  EXPECT_EQ(rows[0].accessibilityID, "native-matter-record-a");

  // A record without a start is dated at the instant 0 in the local zone,
  // and shows an empty start clock with the separator kept.
  EXPECT_EQ(rows.back().date, "Dec 31");
  EXPECT_EQ(rows.back().timeRange, " – ");
}

TEST(NativeMatterDetailTest, TheDateLineAndTimeRangeFollowTheLanguageAndTheLocalZone) {
  LocalZone zone(u"Asia/Tokyo");
  // 2024-05-01T23:30:00Z is already 2 May in Tokyo.
  const JSONValue start(1714606200000.0);
  const JSONValue end(1714609800000.0);
  const JSONValue line = matter(JSONValue::array({record("a", start, "t", end)}));
  const struct {
    const char* language;
    const char* date;
  } cases[] = {{"en-US", "May 2"}, {"zh-CN", "5月2日"}, {"ja-JP", "5月2日"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const auto rows = nativeMatterRecordRows(line, c.language);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, c.date);
    EXPECT_EQ(rows[0].timeRange, brannockClock(start, c.language) + " – " + brannockClock(end, c.language));
  }
  EXPECT_EQ(brannockClock(start, "zh-CN"), "08:30");
}

TEST(NativeMatterDetailTest, AskSummarisesTheTitlesInArrayOrderAndListsEachCardOnce) {
  const JSONValue line = matter(JSONValue::array({
      record("b", JSONValue(100), "older"),
      record("a", JSONValue(300), "newer"),
      record("b", JSONValue(200), "again"),
      record("", JSONValue(400), "no card"),
      JSONValue::object({{"cardId", JSONValue("c")}}),
  }));
  const NativeMatterAsk ask = nativeMatterAsk(line, "en-US");
  EXPECT_EQ(ask.title, "Quarterly report");
  EXPECT_EQ(ask.summary, "older\nnewer\nagain\nno card\n");
  EXPECT_EQ(ask.sourceIDs, (std::vector<std::string>{"b", "a", "c"}));

  for (const JSONValue& records : {JSONValue(), JSONValue("records")}) {
    const NativeMatterAsk empty = nativeMatterAsk(matter(records), "en-US");
    EXPECT_EQ(empty.summary, "");
    EXPECT_TRUE(empty.sourceIDs.empty());
    EXPECT_TRUE(nativeMatterRecordRows(matter(records), "en-US").empty());
  }
}

TEST(NativeMatterDetailTest, TheAskSummaryIsCutAtSixThousandCharacters) {
  const auto repeat = [](const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
  };
  // Plain letters: 4000, a line break, then 1999 of the second title.
  NativeMatterAsk ask = nativeMatterAsk(
      matter(JSONValue::array({record("a", JSONValue(1), repeat("x", 4000)), record("b", JSONValue(2), repeat("y", 3000))})),
      "en-US");
  EXPECT_EQ(ask.summary, repeat("x", 4000) + "\n" + repeat("y", 1999));

  // Emoji sequences count as one character each and are never split: a
  // technologist (woman, joiner, laptop) and a flag (two regional letters).
  const std::string technologist = "\U0001F469\u200D\U0001F4BB";
  const std::string flag = "\U0001F1EF\U0001F1F5";
  ask = nativeMatterAsk(matter(JSONValue::array({record("a", JSONValue(1), repeat(technologist, 3500)),
                                                 record("b", JSONValue(2), repeat(flag, 3500))})),
                        "en-US");
  EXPECT_EQ(text::characterCount(ask.summary), 6000u);
  EXPECT_EQ(ask.summary, repeat(technologist, 3500) + "\n" + repeat(flag, 2499));
}

class NativeMatterDetailModelTest : public ::testing::Test {
 protected:
  FakeDetailStore store;
  NativeWorkbenchNavigation& navigation = store.navigation;
};

TEST_F(NativeMatterDetailModelTest, ARowOpensItsRecordAndAskAttachesTheMatter) {
  const JSONValue line = matter(JSONValue::array({record("a", JSONValue(1), "one"), record("b", JSONValue(2), "two")}));
  navigation.openDetail(NativeWorkbenchDetail::makeRecord("a"));
  navigation.openDetail(NativeWorkbenchDetail::makeMatter(line));
  NativeMatterDetailModel model(store, line);
  EXPECT_EQ(model.identity(), "m-1");

  // Over a record page, the same record opens once more on top.
  model.openRecord(0);
  ASSERT_EQ(navigation.detailPath().get().size(), 3u);
  EXPECT_EQ(navigation.detailPath().get().back(), NativeWorkbenchDetail::makeRecord("a"));

  model.ask();
  ASSERT_EQ(store.references.size(), 1u);
  EXPECT_EQ(store.references[0].sourceIDs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store.references[0].summary, "one\ntwo");
  EXPECT_TRUE(navigation.detailPath().get().empty());
}

TEST_F(NativeMatterDetailModelTest, WhileAnotherPageIsBusyRowsAndAskDoNothing) {
  const JSONValue line = matter(JSONValue::array({record("a", JSONValue(1), "one")}));
  navigation.openDetail(NativeWorkbenchDetail::makeMatter(line));
  NativeMatterDetailModel model(store, line);
  int changes = 0;
  auto subscription = model.onChanged([&] { ++changes; });
  navigation.setDetailBusy(true);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(model.askEnabled());

  model.openRecord(0);
  model.ask();
  EXPECT_EQ(navigation.detailPath().get().size(), 1u);
  EXPECT_TRUE(store.references.empty());

  navigation.setDetailBusy(false);
  EXPECT_TRUE(model.askEnabled());
}

}  // namespace

}  // namespace kw
