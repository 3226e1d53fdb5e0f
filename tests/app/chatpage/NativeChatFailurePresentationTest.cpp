#include "app/chatpage/NativeChatFailurePresentation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/localization/Localization.h"

namespace kw {

namespace {

using Row = NativeSettingsRow;

class NativeChatFailurePresentationTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }
};

struct CodeCase {
  const char* code;
  const char* message;  // the zh-CN text
  std::optional<Row> row;
};

TEST_F(NativeChatFailurePresentationTest, EveryCodeOfTheTableGivesItsMessageAndRow) {
  const char* const sharing = "还没允许把对话发给 AI，去设置里打开。";
  const char* const billing = "AI 服务因计费问题暂停，请检查连接或补充余额。";
  const char* const limit = "AI 请求已达限额，请稍后再试。";
  const char* const unreachable = "连不上这个服务，检查地址和网络后再试。";
  const char* const unconfirmed = "还没确认这条消息的结果，恢复连接后会继续查询，请勿重复发送。";
  const char* const provider = "Brannock 现在连不上 AI 服务";
  const char* const signIn = "登录已失效，请重新登录。";
  const CodeCase cases[] = {
      {"model_sharing_not_authorized", sharing, Row::sharing},
      {"insufficient_quota", billing, Row::aiSource},
      {"credit_balance_exhausted", billing, Row::aiSource},
      {"wallet_suspended", billing, Row::aiSource},
      {"daily_limit_exceeded", limit, Row::aiSource},
      {"too_many_concurrent_requests", limit, Row::aiSource},
      {"backend_not_connected", unreachable, Row::serviceAddress},
      {"backend_unreachable", unreachable, Row::serviceAddress},
      {"response_interrupted", unreachable, Row::serviceAddress},
      {"network_error", unreachable, Row::serviceAddress},
      {"outcome_unknown", unconfirmed, Row::serviceAddress},
      {"operation_not_found", unconfirmed, Row::serviceAddress},
      {"provider_not_configured", provider, Row::aiSource},
      {"model_unavailable", provider, Row::aiSource},
      {"unauthorized", signIn, Row::account},
      {"session_missing", signIn, Row::account},
      {"device_revoked", signIn, Row::account},
      {"desktop_replaced", signIn, Row::account},
  };
  for (const CodeCase& c : cases) {
    const NativeChatFailurePresentation shown = nativeChatFailurePresentation(c.code);
    EXPECT_EQ(shown.message, c.message) << c.code;
    EXPECT_EQ(shown.settingsRow, c.row) << c.code;
  }
  // The rows open where the settings window keeps them.
  EXPECT_EQ(rawValue(Row::aiSource), "aiProvider");
  EXPECT_EQ(owner(Row::sharing), NativeSettingsPane::recordsPrivacy);
  EXPECT_EQ(owner(Row::serviceAddress), NativeSettingsPane::aiAccount);
  EXPECT_EQ(owner(Row::account), NativeSettingsPane::aiAccount);
}

TEST_F(NativeChatFailurePresentationTest, OnlyAWholeExactCodeMatches) {
  const NativeChatFailurePresentation fallback{"这次对话没能完成，请稍后再试。", std::nullopt};
  for (const char* text : {"Backend_Unreachable", "backend_unreachable ", " backend_unreachable", "network",
                           "backend_unreachable\n", "", "Something else went wrong.", "http_503"}) {
    EXPECT_EQ(nativeChatFailurePresentation(text), fallback) << '"' << text << '"';
  }
}

TEST_F(NativeChatFailurePresentationTest, TheComposersOwnMessagesShowUnchangedInTheCurrentLanguageOnly) {
  for (const char* key : {"引用已过期，请重新选择", "消息与引用合计不能超过 12000 字符"}) {
    NativeLocalization::setLanguage("zh-CN");
    const std::string chinese = L(key);
    EXPECT_EQ(nativeChatFailurePresentation(chinese), (NativeChatFailurePresentation{chinese, std::nullopt}));

    NativeLocalization::setLanguage("en-US");
    const std::string english = L(key);
    ASSERT_NE(english, chinese);
    EXPECT_EQ(nativeChatFailurePresentation(english), (NativeChatFailurePresentation{english, std::nullopt}));
    // Made before the switch, the message is no longer the composer's.
    EXPECT_EQ(nativeChatFailurePresentation(chinese).message, "Brannock couldn't finish this reply.");
  }
}

TEST_F(NativeChatFailurePresentationTest, TheSameCodeFollowsALanguageSwitch) {
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(nativeChatFailurePresentation("backend_unreachable").message,
            "Cannot reach this service. Check the address and your network, then try again.");
  NativeLocalization::setLanguage("ja-JP");
  EXPECT_EQ(nativeChatFailurePresentation("desktop_replaced").message,
            "ログインの有効期限が切れました。もう一度ログインしてください。");
  EXPECT_EQ(nativeChatFailurePresentation("insufficient_quota").message,
            "請求の問題で AI サービスが一時停止しています。接続を確認するか、残高を追加してください。");
}

}  // namespace

}  // namespace kw
