#include "support/localization/Localization.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/json/JSONValue.h"
#include "support/localization/NativeLanguage.h"

namespace kw {
namespace {

// Every test starts in zh-CN with a fixed system preference, and leaves the
// process as it found it.
class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLocalization::setLanguage("zh-CN");
    prefer({"en-GB"});
  }
  void TearDown() override {
    NativeLocalization::setPreferredLanguagesSource(nullptr);
    NativeLocalization::setLanguage("zh-CN");
  }
  static void prefer(std::vector<std::string> languages) {
    NativeLocalization::setPreferredLanguagesSource([languages] { return languages; });
  }
  static std::string text(std::string_view key, std::string_view language,
                          std::initializer_list<std::string_view> arguments = {}) {
    return NativeLocalization::text(key, language,
                                    std::span<const std::string_view>(arguments.begin(), arguments.size()));
  }
};

TEST_F(LocalizationTest, ResolvesRequestedAgainstSystemPreferences) {
  struct Case {
    const char* requested;
    std::vector<std::string> preferred;
    const char* expected;
  };
  const Case cases[] = {
      {"ja-JP", {"zh-Hans-CN"}, "ja-JP"},
      {"ja", {"en-GB"}, "en-US"},
      {"system", {"zh-Hant-TW"}, "zh-CN"},
      {"system", {"ZH-hk"}, "zh-CN"},
      {"system", {"ja-JP", "zh-CN"}, "ja-JP"},
      {"system", {}, "en-US"},
      {"", {"fr-FR", "ja-JP"}, "en-US"},
      {"en", {"ja"}, "ja-JP"},
      {"EN-US", {"zh"}, "zh-CN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(NativeLocalization::resolve(c.requested, c.preferred), c.expected);
  }
}

TEST_F(LocalizationTest, ExactEntriesUseTheRowOfTheLanguage) {
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(L("是"), "Yes");
  EXPECT_EQ(JSONValue(false).readable(), "No");
  NativeLocalization::setLanguage("ja-JP");
  EXPECT_EQ(JSONValue(true).readable(), "はい");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(JSONValue(true).readable(), "是");
  // A key kept from an earlier wording shows the row's current zh-CN text.
  EXPECT_EQ(L("后端连接失败"), "服务连接失败");
  EXPECT_EQ(L("版本 %@（%@）", {"1.4", "88"}), "版本 1.4（88）");
  EXPECT_EQ(text(" %@分", "en-US", {"5"}), " 5 min");
  EXPECT_EQ(text(" %@ min", "ja-JP", {"5"}), " 5分");
}

TEST_F(LocalizationTest, UnsupportedLanguageFollowsTheSystemAtEachLookup) {
  NativeLocalization::setLanguage("system");
  EXPECT_EQ(NativeLocalization::language(), "system");
  prefer({"ja-JP"});
  EXPECT_EQ(L("登录"), "ログイン");
  prefer({"en-AU"});
  EXPECT_EQ(L("登录"), "Sign in");
}

TEST_F(LocalizationTest, ArgumentSubstitution) {
  struct Case {
    const char* text;
    std::vector<std::string_view> arguments;
    const char* expected;
  };
  const Case cases[] = {
      {"共 %@ 件", {"3", "4"}, "共 3 件"},
      {"%@ 到 %@", {"甲"}, "甲 到 %@"},
      {"%@ 和 %@", {"a%@b", "c"}, "acb 和 %@"},
      {"50%@%", {"3"}, "503%"},
      {"无占位", {"x"}, "无占位"},
      {"%@", {}, "%@"},
  };
  for (const Case& c : cases) EXPECT_EQ(substituteArguments(c.text, c.arguments), c.expected) << c.text;
}

TEST_F(LocalizationTest, UnknownKeyWithArgumentsIsFilledInWithoutTemplates) {
  // "3 小时 20 分钟" would match a template; with arguments none is tried.
  EXPECT_EQ(text("%@ 小时 20 分钟", "en-US", {"3"}), "3 小时 20 分钟");
  EXPECT_EQ(NativeLocalization::cachedFallback("en-US", "%@ 小时 20 分钟"), std::nullopt);
}

TEST_F(LocalizationTest, ComposedTextsAreTranslatedThroughTemplates) {
  struct Case {
    const char* composed;
    const char* language;
    const char* expected;
  };
  const Case cases[] = {
      {"3 小时 20 分钟", "en-US", "3h 20m"},
      {"3 小时 20 分钟", "ja-JP", "3時間20分"},
      {"45 分钟", "en-US", "45 min"},
      {"还有 12 件", "ja-JP", "あと 12 件"},
      {"v2 · 停在：第三章", "en-US", "v2 · Left off: 第三章"},
      {"平时在电脑上主要忙：写代码、上班的事", "en-US", "Mainly uses this computer for: 写代码、上班的事"},
      // A placeholder's part may not contain a line break.
      {"3\n4 小时 20 分钟", "en-US", "3\n4 小时 20 分钟"},
      // Regular-expression characters in a key are literal.
      {"版本 1.4（88）", "en-US", "Version 1.4 (88)"},
      // Half-width brackets do not match the key's full-width ones; the
      // one-placeholder key takes the rest whole.
      {"版本 1.4(88)", "en-US", "Version 1.4(88)"},
      {"版本1.4(88)", "en-US", "版本1.4(88)"},
      {"Version 1.2 (34)", "zh-CN", "版本 1.2（34）"},
      {"Version 1.2 (34)", "ja-JP", "バージョン 1.2（34）"},
      {"没有这句话", "en-US", "没有这句话"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composed);
    EXPECT_EQ(text(c.composed, c.language), c.expected);
    EXPECT_EQ(NativeLocalization::cachedFallback(c.language, c.composed), c.expected);
  }
}

TEST_F(LocalizationTest, MoreSpecificTemplateWins) {
  // "%@ 分钟" also matches, taking "3 小时 20" as its part; the key with more
  // literal text is tried first.
  EXPECT_EQ(text("3 小时 20 分钟", "en-US"), "3h 20m");
  EXPECT_EQ(text("3 小时 分钟", "en-US"), "3 小时 min");
}

TEST_F(LocalizationTest, CacheIsKeptPerLanguage) {
  const char* composed = "7 小时 5 分钟";
  EXPECT_EQ(NativeLocalization::cachedFallback("ja-JP", composed), std::nullopt);
  EXPECT_EQ(text(composed, "en-US"), "7h 5m");
  EXPECT_EQ(NativeLocalization::cachedFallback("ja-JP", composed), std::nullopt);
  EXPECT_EQ(text(composed, "ja-JP"), "7時間5分");
  EXPECT_EQ(NativeLocalization::cachedFallback("en-US", composed), "7h 5m");
}

TEST_F(LocalizationTest, CatalogHasTheReviewRowsBeneathTheDocument) {
  const CatalogEntries& catalog = NativeLocalization::catalog();
  ASSERT_NE(catalog.find("周日"), catalog.end());
  EXPECT_EQ(*catalog.find("周日")->second.text(CatalogLanguage::enUS), "Sun");
  EXPECT_EQ(text("%@ 小时 %@ 分钟", "en-US", {"1", "2"}), "1h 2m");
}

TEST_F(LocalizationTest, ConcurrentLookupsAgree) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i, &results] {
      std::string r;
      for (int n = 0; n < 200; ++n) r = NativeLocalization::text(std::to_string(n % 20) + " 小时 1 分钟", "en-US");
      results[i] = r + "|" + NativeLocalization::text("登录", "ja-JP");
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, "19h 1m|ログイン");
}

TEST_F(LocalizationTest, PreferredLanguagesFromTheEnvironment) {
  using Ids = std::vector<std::string>;
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Ids expected;
  };
  const Case cases[] = {
      {"ja_JP:en_US", nullptr, nullptr, "zh_CN.UTF-8", {"ja-JP", "en-US", "zh-CN"}},
      {nullptr, "", "de_DE.UTF-8@euro", "zh_TW.UTF-8", {"de-DE"}},
      {"", "C.UTF-8", "ja_JP", nullptr, {"en"}},
      {"::zh_CN::", nullptr, nullptr, "zh_CN.UTF-8", {"zh-CN"}},
      {nullptr, nullptr, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeLocalization::preferredLanguagesFromEnvironment(c.language, c.lcAll, c.lcMessages, c.lang),
              c.expected);
  }
}

TEST_F(LocalizationTest, ApplySetsTheLanguageAndNotifiesOnlyOnChange) {
  NativeLanguage language;
  std::vector<std::string> events;
  auto willChange = language.onWillChange([&] { events.push_back("will:" + language.identifier()); });
  auto changed = language.onIdentifier([&](const std::string& id) { events.push_back("now:" + id); });

  prefer({"ja-JP"});
  language.apply("system");
  EXPECT_EQ(NativeLocalization::language(), "ja-JP");
  EXPECT_EQ(events, (std::vector<std::string>{"will:zh-CN", "now:ja-JP"}));

  // The same value again: the language is still set, nobody is told.
  NativeLocalization::setLanguage("en-US");
  language.apply("ja-JP");
  EXPECT_EQ(NativeLocalization::language(), "ja-JP");
  EXPECT_EQ(events.size(), 2u);

  changed.cancel();
  language.apply("en-US");
  EXPECT_EQ(events.back(), "will:ja-JP");
  EXPECT_EQ(language.identifier(), "en-US");
}

TEST_F(LocalizationTest, ObserverCancellingAnotherDuringNoticeStopsIt) {
  NativeLanguage language;
  int secondCalls = 0;
  NativeLanguage::Subscription second;
  auto first = language.onIdentifier([&](const std::string&) { second.cancel(); });
  second = language.onIdentifier([&](const std::string&) { ++secondCalls; });
  language.apply("en-US");
  EXPECT_EQ(secondCalls, 0);
  {
    auto scoped = language.onWillChange([&] { ++secondCalls; });
  }
  language.apply("ja-JP");
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(NativeLanguage::shared().identifier(), "zh-CN");
}

}  // namespace
}  // namespace kw
