#include "app/chatpage/NativeChatFailurePresentation.h"

#include <array>

#include "support/localization/Localization.h"

namespace kw {

namespace {

struct FailureRow {
  std::string_view code;
  std::string_view messageKey;
  std::optional<NativeSettingsRow> settingsRow;
};

constexpr std::string_view sharingMessage = "还没允许把对话发给 AI，去设置里打开。";
constexpr std::string_view billingMessage = "AI 服务因计费问题暂停，请检查连接或补充余额。";
constexpr std::string_view limitMessage = "AI 请求已达限额，请稍后再试。";
constexpr std::string_view unreachableMessage = "连不上这个服务，检查地址和网络后再试。";
constexpr std::string_view unconfirmedMessage =
    "还没确认这条消息的结果，恢复连接后会继续查询，请勿重复发送。";
constexpr std::string_view providerMessage = "Brannock 现在连不上 AI 服务";
constexpr std::string_view signInMessage = "登录已失效，请重新登录。";
constexpr std::string_view fallbackMessage = "这次对话没能完成，请稍后再试。";

using Row = NativeSettingsRow;

// "outcome_unknown" and "operation_not_found" lead to the service address:
// the message's fate is settled once the connection is back.
const std::array<FailureRow, 18> failureTable = {{
    {"model_sharing_not_authorized", sharingMessage, Row::sharing},
    {"insufficient_quota", billingMessage, Row::aiSource},
    {"credit_balance_exhausted", billingMessage, Row::aiSource},
    {"wallet_suspended", billingMessage, Row::aiSource},
    {"daily_limit_exceeded", limitMessage, Row::aiSource},
    {"too_many_concurrent_requests", limitMessage, Row::aiSource},
    {"backend_not_connected", unreachableMessage, Row::serviceAddress},
    {"backend_unreachable", unreachableMessage, Row::serviceAddress},
    {"response_interrupted", unreachableMessage, Row::serviceAddress},
    {"network_error", unreachableMessage, Row::serviceAddress},
    {"outcome_unknown", unconfirmedMessage, Row::serviceAddress},
    {"operation_not_found", unconfirmedMessage, Row::serviceAddress},
    {"provider_not_configured", providerMessage, Row::aiSource},
    {"model_unavailable", providerMessage, Row::aiSource},
    {"unauthorized", signInMessage, Row::account},
    {"session_missing", signInMessage, Row::account},
    {"device_revoked", signInMessage, Row::account},
    {"desktop_replaced", signInMessage, Row::account},
}};

}  // namespace

NativeChatFailurePresentation nativeChatFailurePresentation(std::string_view failure) {
  const std::string language = NativeLocalization::language();
  auto resolve = [&](std::string_view key) { return NativeLocalization::text(key, language); };
  // The composer's own checks publish their message, already resolved.
  for (std::string_view key : {std::string_view("引用已过期，请重新选择"),
                               std::string_view("消息与引用合计不能超过 12000 字符")}) {
    if (failure == resolve(key)) return {std::string(failure), std::nullopt};
  }
  for (const FailureRow& row : failureTable) {
    if (row.code == failure) return {resolve(row.messageKey), row.settingsRow};
  }
  return {resolve(fallbackMessage), std::nullopt};
}

}  // namespace kw
