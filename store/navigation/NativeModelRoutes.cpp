#include "store/navigation/NativeModelRoutes.h"

#include <array>
#include <utility>

#include "support/localization/Localization.h"

#ifndef KW_PRIVACY_POLICY_URL
#define KW_PRIVACY_POLICY_URL ""
#endif

namespace kw {

namespace {

constexpr std::array<std::string_view, 7> kTasks = {
    "chat", "characterJudge", "sessionSummary", "userProfileReflection", "eventReaction", "activityAnalysis", "activityRecap",
};

// Catalog keys of the task titles, in the order of kTasks.
constexpr std::array<std::string_view, 7> kTaskTitles = {
    "聊天", "角色判定", "会话总结", "用户画像整理", "事件回应", "活动分析", "每日回顾",
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kProviders = {{
    {"kelwick-cloud", "Kelwick Cloud"},
    {"openai", "OpenAI"},
    {"deepseek", "DeepSeek"},
    {"ollama", "Ollama"},
    {"lm-studio", "LM Studio"},
    {"openrouter", "OpenRouter"},
    {"litellm", "LiteLLM Proxy"},
    {"custom", "OpenAI compatible"},
}};

constexpr std::array<std::string_view, 8> kProviderIds = {
    kProviders[0].first, kProviders[1].first, kProviders[2].first, kProviders[3].first,
    kProviders[4].first, kProviders[5].first, kProviders[6].first, kProviders[7].first,
};

}  // namespace

std::span<const std::string_view> nativeModelRouteTasks() noexcept { return kTasks; }

std::string nativeModelRouteTitle(std::string_view task) {
  for (std::size_t i = 0; i < kTasks.size(); ++i) {
    if (kTasks[i] == task) return L(kTaskTitles[i]);
  }
  return std::string(task);
}

std::string nativeModelRouteProviderTitle(std::string_view provider) {
  for (const auto& [id, title] : kProviders) {
    if (id == provider) return std::string(title);
  }
  return std::string(provider);
}

std::span<const std::string_view> nativeModelRouteProviders(bool steam) noexcept {
  return steam ? std::span<const std::string_view>(kProviderIds).first(1) : std::span<const std::string_view>(kProviderIds);
}

std::string nativeAIConnectionSummary(const JSONValue& settings, std::optional<std::string_view> route) {
  const JSONValue* entry = nullptr;
  if (route) {
    if (const JSONValue* routing = settings["modelRouting"]) entry = (*routing)[*route];
  }
  std::string provider;
  std::string model;
  if (entry != nullptr && entry->flag("enabled", false)) {
    provider = entry->text("provider", "");
    model = entry->text("model", "");
  } else {
    provider = settings.text("aiProvider", "");
    model = settings.text("aiModel", "");
  }
  std::string summary = nativeModelRouteProviderTitle(provider);
  if (!model.empty()) {
    if (!summary.empty()) summary += " · ";
    summary += model;
  }
  return summary.empty() ? L("未连接") : summary;
}

std::string_view nativePrivacyPolicyURL() noexcept { return KW_PRIVACY_POLICY_URL; }

}  // namespace kw
