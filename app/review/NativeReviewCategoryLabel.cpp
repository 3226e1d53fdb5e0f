#include "app/review/NativeReviewCategoryLabel.h"

#include <array>
#include <utility>

#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> categoryKeys{{
    {"coding", "代码"},
    {"design", "设计"},
    {"communication", "沟通"},
    {"reading", "阅读"},
    {"media", "媒体 / 影音"},
    {"system", "未记录"},
    {"unknown", "未分类"},
    {"other", "其他"},
    {"work", "工作"},
    {"personal", "个人"},
    {"leisure", "休闲"},
    {"mixed", "混合"},
    {"idle", "空闲"},
    {"uncategorized", "未分类"},
}};

}  // namespace

std::string nativeReviewCategoryLabel(std::string_view category, std::string_view language) {
  std::string_view key = category.empty() ? std::string_view("未分类") : category;
  for (const auto& [name, catalogKey] : categoryKeys) {
    if (name == category) {
      key = catalogKey;
      break;
    }
  }
  return NativeLocalization::text(key, language);
}

}  // namespace kw
