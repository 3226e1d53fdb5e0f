#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "store/navigation/NativeModelRoutes.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace {

class ModelRoutes : public testing::Test {
 protected:
  void SetUp() override { kw::NativeLocalization::setLanguage("en-US"); }
  void TearDown() override { kw::NativeLocalization::setLanguage("zh-CN"); }
};

TEST_F(ModelRoutes, SummaryTakesAnEnabledRouteElseTheDefaultConnection) {
  struct Case {
    std::string_view settings;
    std::optional<std::string_view> route;
    std::string_view expected;
  };
  const Case cases[] = {
      {R"({"aiProvider":"ollama","aiModel":""})", std::nullopt, "Ollama"},
      {R"({"aiProvider":"openai","aiModel":"gpt-4o","modelRouting":{"chat":{"enabled":true,"provider":"custom","model":"qwen"}}})",
       "chat", "OpenAI compatible · qwen"},
      // A route switched off, or another task's route, leaves the default.
      {R"({"aiProvider":"openai","aiModel":"gpt-4o","modelRouting":{"chat":{"enabled":false,"provider":"custom","model":"qwen"}}})",
       "chat", "OpenAI · gpt-4o"},
      {R"({"aiProvider":"openai","aiModel":"gpt-4o","modelRouting":{"chat":{"enabled":true,"provider":"custom"}}})",
       "activityAnalysis", "OpenAI · gpt-4o"},
      // Only a JSON true enables; a provider outside the table is its own name.
      {R"({"aiProvider":"deepseek","modelRouting":{"chat":{"enabled":"true","provider":"custom"}}})", "chat", "DeepSeek"},
      {R"({"aiProvider":"acme","aiModel":"m1"})", std::nullopt, "acme · m1"},
      {R"({"aiModel":"m1"})", std::nullopt, "m1"},
      {R"({"aiProvider":7,"aiModel":null})", std::nullopt, "Not connected"},
      {R"({})", "chat", "Not connected"},
      {R"([])", std::nullopt, "Not connected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kw::nativeAIConnectionSummary(kw::parseJSON(c.settings), c.route), c.expected) << c.settings;
  }
}

TEST_F(ModelRoutes, TitlesAndProviders) {
  EXPECT_EQ(kw::nativeModelRouteTitle("userProfileReflection"), "Updating what Brannock knows about you");
  EXPECT_EQ(kw::nativeModelRouteTitle("somethingElse"), "somethingElse");
  kw::NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(kw::nativeModelRouteTitle("activityRecap"), "每日回顾");
  EXPECT_EQ(kw::nativeAIConnectionSummary(kw::parseJSON("{}")), "未连接");

  ASSERT_EQ(kw::nativeModelRouteTasks().size(), 7U);
  EXPECT_EQ(kw::nativeModelRouteTasks().front(), "chat");
  EXPECT_EQ(kw::nativeModelRouteProviders(false).size(), 8U);
  ASSERT_EQ(kw::nativeModelRouteProviders(true).size(), 1U);
  EXPECT_EQ(kw::nativeModelRouteProviders(true).front(), "kelwick-cloud");
  EXPECT_EQ(kw::nativeModelRouteProviderTitle("lm-studio"), "LM Studio");
}

}  // namespace
