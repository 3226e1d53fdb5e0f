// The analysis-health notice and the snapshot the store folds it into.

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "store/NativeActivityAnalysis.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

TEST(ActivityAnalysis, OnlyAFailingAnalysisGivesANoticeAndOnlyTheAIConnectionNeedsTheUser) {
  struct Case {
    const char* health;
    std::optional<bool> needsAISettings;  // none: no notice
  } cases[] = {
      {R"({"status": "failing", "reason": "provider_unreachable"})", true},
      {R"({"status": "failing", "reason": "provider_"})", true},
      {R"({"status": "failing", "reason": "timeout_provider_"})", false},
      {R"({"status": "failing", "reason": null})", false},
      {R"({"status": "failing"})", false},
      {R"({"status": "ok", "reason": "provider_unreachable"})", std::nullopt},
      {R"({"status": "Failing", "reason": "provider_unreachable"})", std::nullopt},
      {R"({"status": null})", std::nullopt},
      {R"(null)", std::nullopt},
      {R"(["failing"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    const JSONValue health = parseJSON(c.health);
    const auto notice = nativeActivityAnalysisNotice(health, "en-US");
    EXPECT_EQ(notice.has_value(), c.needsAISettings.has_value());
    if (notice) {
      EXPECT_EQ(notice->needsAISettings, *c.needsAISettings);
    }
    const JSONValue snapshot = nativeActivityAnalysisSnapshot(JSONValue::object({}), health);
    EXPECT_EQ(*snapshot.find("analysisHealth"), health);
    EXPECT_EQ(snapshot.find("persistentT1")->flag("aiNeedsAttention", false), c.needsAISettings.value_or(false));
    EXPECT_TRUE(snapshot.find("persistentT1")->find("aiNeedsAttention")->boolean().has_value());
  }
}

TEST(ActivityAnalysis, TheNoticeSpeaksTheLanguageAsked) {
  const JSONValue provider = parseJSON(R"({"status": "failing", "reason": "provider_down"})");
  const JSONValue other = parseJSON(R"({"status": "failing", "reason": "queue_stalled"})");
  struct Case {
    const char* language;
    const char* provider;
    const char* other;
  } cases[] = {
      {"zh-CN", "最近的记录没能整理：AI 来源用不了。", "最近的记录没能整理，会自动重试。"},
      {"en-US", "Recent records couldn't be organized: the AI connection is unavailable.",
       "Recent records couldn't be organized. We'll retry automatically."},
      {"ja-JP", "最近の記録を整理できませんでした：AI 接続が使えません。", "最近の記録を整理できませんでした。自動で再試行します。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(nativeActivityAnalysisNotice(provider, c.language)->message, c.provider);
    EXPECT_EQ(nativeActivityAnalysisNotice(other, c.language)->message, c.other);
  }
}

TEST(ActivityAnalysis, TheSnapshotKeepsWhatItHadAndBecomesAnObject) {
  const JSONValue failing = parseJSON(R"({"status": "failing", "reason": "provider_down"})");
  struct Case {
    const char* snapshot;
    const char* expected;
  } cases[] = {
      {R"(null)", R"({"analysisHealth": {"status": "failing", "reason": "provider_down"},
                      "persistentT1": {"aiNeedsAttention": true}})"},
      {R"([1, 2])", R"({"analysisHealth": {"status": "failing", "reason": "provider_down"},
                        "persistentT1": {"aiNeedsAttention": true}})"},
      {R"({"cloud": {"a": 1}, "persistentT1": {"count": 2, "aiNeedsAttention": false}, "analysisHealth": 3})",
       R"({"cloud": {"a": 1}, "persistentT1": {"count": 2, "aiNeedsAttention": true},
           "analysisHealth": {"status": "failing", "reason": "provider_down"}})"},
      {R"({"persistentT1": "broken"})", R"({"analysisHealth": {"status": "failing", "reason": "provider_down"},
                                           "persistentT1": {"aiNeedsAttention": true}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snapshot);
    EXPECT_EQ(nativeActivityAnalysisSnapshot(parseJSON(c.snapshot), failing), parseJSON(c.expected));
  }
}

TEST(ActivityAnalysis, TheNeedsAttentionCountIsTheItemsThePaneLists) {
  struct Case {
    const char* name;
    const char* snapshot;
    std::optional<std::int64_t> agents;
    bool hostedAI;
    const char* expected;  // "persistentT1"
  } cases[] = {
      {"nothing", R"({})", std::nullopt, false, R"({"count": 0})"},
      {"not an object", R"("x")", std::nullopt, false, R"({"count": 0})"},
      {"AI", R"({"persistentT1": {"aiNeedsAttention": true, "count": 7}})", std::nullopt, false,
       R"({"aiNeedsAttention": true, "count": 1})"},
      {"AI run by a hosted account", R"({"persistentT1": {"aiNeedsAttention": true}})", std::nullopt, true,
       R"({"aiNeedsAttention": true, "count": 0})"},
      {"AI flag as text", R"({"persistentT1": {"aiNeedsAttention": "true"}})", std::nullopt, false,
       R"({"aiNeedsAttention": "true", "count": 0})"},
      {"agents given", R"({"persistentT1": {"aiNeedsAttention": true}})", 2, false,
       R"({"aiNeedsAttention": true, "agentPendingCount": 2, "count": 2})"},
      {"agents kept", R"({"persistentT1": {"agentPendingCount": 3}})", std::nullopt, true,
       R"({"agentPendingCount": 3, "count": 1})"},
      {"agents gone", R"({"persistentT1": {"agentPendingCount": 3, "count": 1}})", 0, false,
       R"({"agentPendingCount": 0, "count": 0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JSONValue result = nativeAttentionSnapshot(parseJSON(c.snapshot), c.agents, c.hostedAI);
    ASSERT_TRUE(result.find("persistentT1"));
    EXPECT_EQ(*result.find("persistentT1"), parseJSON(c.expected));
  }
  EXPECT_EQ(*nativeAttentionSnapshot(parseJSON(R"({"cloud": 1})"), 0, false).find("cloud"), JSONValue(1.0));
}

}  // namespace
}  // namespace kw
