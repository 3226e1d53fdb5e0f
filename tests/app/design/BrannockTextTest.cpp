#include "app/design/BrannockText.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <limits>
#include <memory>

#include "support/json/JSON.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// Formats in a fixed zone (Tokyo, UTC+9 without daylight saving) whatever
// the machine's, and puts the machine's back afterwards.
class BrannockClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.reset(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));
  }
  void TearDown() override {
    icu::TimeZone::adoptDefault(saved_.release());
    NativeLocalization::setLanguage("zh-CN");
  }

 private:
  std::unique_ptr<icu::TimeZone> saved_;
};

TEST_F(BrannockClockTest, ShortLocalTimeInEachLanguage) {
  const JSONValue instant("2026-05-01T09:30:00Z");
  struct Row {
    const char* language;
    const char* expected;
  };
  for (const Row& row : {Row{"zh-CN", "18:30"}, Row{"en-US", "6:30\u202fPM"}, Row{"ja-JP", "18:30"}}) {
    NativeLocalization::setLanguage(row.language);
    EXPECT_EQ(brannockClock(instant), row.expected) << row.language;
    EXPECT_EQ(brannockClock(instant, row.language), row.expected) << row.language;
  }
}

TEST_F(BrannockClockTest, ReadsTextsAndNumbersAsOneInstant) {
  NativeLocalization::setLanguage("zh-CN");
  const std::string expected = "18:30";
  EXPECT_EQ(brannockClock(JSONValue("2026-05-01T09:30:00Z")), expected);
  EXPECT_EQ(brannockClock(JSONValue("2026-05-01T17:30:00+08:00")), expected);
  EXPECT_EQ(brannockClock(JSONValue(1777627800.0)), expected) << "seconds";
  EXPECT_EQ(brannockClock(JSONValue(1777627800000.0)), expected) << "the same instant in milliseconds";
  EXPECT_EQ(brannockClock(JSONValue(std::int64_t{1777627800})), expected);

  // 1e11 itself is seconds (5138-11-16T09:46:40Z); just above it is milliseconds.
  EXPECT_EQ(brannockClock(JSONValue(1e11)), "18:46");
  EXPECT_EQ(brannockClock(JSONValue(1e14)), "18:46");
  EXPECT_EQ(brannockClock(JSONValue(1e11 + 60000)), "18:47") << "100000060 seconds, read as milliseconds";
}

TEST_F(BrannockClockTest, ValuesThatHoldNoTimeGiveTheEmptyText) {
  const JSONValue noTime[] = {
      JSONValue("2026-05-01T09:30:00.250Z"),  // fractional seconds
      JSONValue("2026-05-01T09:30Z"),
      JSONValue("2026-05-01 09:30:00Z"),
      JSONValue("2026-05-01T09:30:00"),  // no zone
      JSONValue(""),
      JSONValue(true),
      JSONValue(),
      parseJSON(R"({"createdAt": 1777627800})"),
      parseJSON("[1777627800]"),
      JSONValue(std::numeric_limits<double>::quiet_NaN()),
      JSONValue(std::numeric_limits<double>::infinity()),
      JSONValue(-std::numeric_limits<double>::infinity()),
      JSONValue(1e300),
      JSONValue(-1e300),
      JSONValue(std::numeric_limits<double>::max()),
  };
  for (const auto& value : noTime) EXPECT_EQ(brannockClock(value), "") << writeJSON(value);
}

TEST(BrannockMessageTextTest, TakesTheTextFromTheMessageOrTheItem) {
  struct Row {
    const char* item;
    const char* expected;
  };
  const Row rows[] = {
      {R"({"message": {"content": "from content"}, "text": "own"})", "from content"},
      {R"({"message": {}, "text": "own"})", "own"},
      {R"({"message": "not an object", "content": "own content"})", "own content"},
      {R"({"text": "", "content": "ignored"})", ""},
      {R"({"message": {"text": "m", "content": "c"}})", "m"},
      {R"({"message": {"id": "x"}, "text": "own"})", ""},
      {R"({"text": 5, "content": "c"})", "c"},
      {R"({"text": null})", ""},
      {R"("just text")", ""},
      {R"([{"text": "x"}])", ""},
      {"null", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(brannockMessageText(parseJSON(row.item)), row.expected) << row.item;
}

}  // namespace

}  // namespace kw
