#include "app/review/NativeReviewCategoryLabel.h"

#include <gtest/gtest.h>

namespace kw {

namespace {

TEST(NativeReviewCategoryLabelTest, KnownCategoriesHaveLabelsAndOthersAreLookedUpAsThemselves) {
  const struct {
    const char* category;
    const char* language;
    const char* label;
  } cases[] = {
      {"media", "en-US", "Media"},
      {"media", "zh-CN", "媒体 / 影音"},
      {"coding", "ja-JP", "コード"},
      {"system", "en-US", "Not recorded"},
      {"unknown", "en-US", "Uncategorized"},
      {"uncategorized", "zh-CN", "未分类"},
      {"", "en-US", "Uncategorized"},
      // Exact match only: another case is an unlisted category.
      {"Media", "en-US", "Media"},
      {"Coding", "en-US", "Coding"},
      // An unlisted category that is itself a catalog key is translated.
      {"休闲", "en-US", "Leisure"},
      {"gardening", "ja-JP", "gardening"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " in " + c.language);
    EXPECT_EQ(nativeReviewCategoryLabel(c.category, c.language), c.label);
  }
}

}  // namespace

}  // namespace kw
