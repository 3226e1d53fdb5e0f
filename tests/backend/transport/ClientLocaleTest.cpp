#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/transport/ClientLocale.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

bool accepted(const std::string& tag) {
  try {
    return ClientLocale::resolve(tag) == tag;  // returned byte for byte
  } catch (const BackendFailure& failure) {
    EXPECT_EQ(failure, BackendFailure("invalid_client_locale"));
    return false;
  }
}

TEST(ClientLocale, AcceptsTheNarrowTagShapeUnchanged) {
  for (const char* good : {"EN-us", "en-US", "es-419", "zh-Hant", "zh-Hant-TW", "de-CH-1996", "sl-rozaj-biske",
                           "en-a-bbb-x-private", "en-x-a", "en-abcd", "en-1996", "de-1996-1996x", "zh-Hans-CN"}) {
    EXPECT_TRUE(accepted(good)) << good;
  }
  for (const char* bad : {"", "e", "abcd", "abcdefghi", "zh-yue-HK", "en-US-GB", "en--US", "-en", "en-", "en-Latn-abcd",
                          "de-1996-1996", "en-a-bc-A-de", "en-a", "en-a-b-cc", "en-x", "en-ÜS"}) {
    EXPECT_FALSE(accepted(bad)) << bad;
  }
}

TEST(ClientLocale, LengthIsCountedInUTF8Bytes) {
  std::string tag = "en-x";
  for (int i = 0; i < 13; ++i) tag += "-abcdefgh";
  tag += "-abcdef";
  ASSERT_EQ(tag.size(), 128u);
  EXPECT_TRUE(accepted(tag));
  EXPECT_FALSE(accepted(tag + "g"));  // still well formed, one byte too long
}

TEST(ClientLocale, FallsBackToTheSystemsFirstLanguage) {
  NativeLocalization::setPreferredLanguagesSource([] { return std::vector<std::string>{"zh-Hans-CN", "en-US"}; });
  EXPECT_EQ(ClientLocale::resolve(std::nullopt), "zh-Hans-CN");
  NativeLocalization::setPreferredLanguagesSource([] { return std::vector<std::string>{}; });
  EXPECT_EQ(ClientLocale::resolve(std::nullopt), "en");
  NativeLocalization::setPreferredLanguagesSource([] { return std::vector<std::string>{"zh-yue-HK"}; });
  EXPECT_THROW(ClientLocale::resolve(std::nullopt), BackendFailure);  // no "en" in its place
  EXPECT_EQ(ClientLocale::resolve(std::string("fr")), "fr");          // an argument wins, even over a bad system value
  NativeLocalization::setPreferredLanguagesSource({});
}

}  // namespace
}  // namespace kw
