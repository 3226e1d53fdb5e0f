#include "support/documents/ClientCatalog.h"

#include <gtest/gtest.h>

#include <iterator>

#include "support/documents/ClientData.h"
#include "support/documents/ClientDataError.h"
#include "support/documents/ClientDataTexts.h"
#include "tests/support/documents/DocumentFixtures.h"

namespace kw {
namespace {

std::size_t placeholders(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("%@"); at != std::string_view::npos; at = text.find("%@", at + 2)) ++n;
  return n;
}

const ClientCatalog& documentCatalog() {
  static const ClientCatalog catalog = ClientData::loadCatalog();
  return catalog;
}

// The review window's texts. The catalog document is their only source, so
// it has to keep every one of them.
// clang-format off
const char* const kReviewKeys[] = {
    "今天还有", "接下来", "这周接下来", "今天", "今天还没有记录", "这周还没有记录", "今天还没过完，晚上她会说今天的事", "日历 · 有别人", "你说过的",
    "她会提醒你", "停在哪", "%@ · 停在：%@", "全天", "还有 %@ 件", "没有安排", "这周后面没有安排", "要改，跟她说一声就行", "回顾", "日", "周",
    "这周", "上周", "%@那周", "上一期", "下一期", "正在读取回顾…", "回顾读取失败", "这天她没开口", "这天没有记录", "这周没有记录", "你的时间",
    "Agent 替你跑", "有记录天数", "收尾件数", "碰过的事", "最长一段", "平均开工", "开工到收工", "切换次数", "其他 %@ 件", "收尾 · %@",
    "搁置 %@ 天", "%@ 小时 %@ 分钟", "%@ 分钟", "与上期相同", "多 %@", "少 %@", "与近 28 天日均相同", "比近 28 天日均%@",
    "收尾 %@ 件", "晚 %@", "早 %@", "%@ 段", "玩了 %@", "看了 %@", "%@–%@ 是最集中的三小时", "%@ 天在 21 点后仍有活动，主要是 %@",
    "%@ 天在 21 点后仍有活动", "最晚收工：%@ %@", "平均每天切换 %@ 次", "和她聊了 %@ 次 · 她开口 %@ 次", "每小时在做什么", "节奏", "每件事",
    "时间线", "这一天的事", "时间去哪了", "事", "本周合计", "比上周", "现在的状态", "未分组", "未分类", "私事", "休闲", "没归到事的记录",
    "未分场景", "收尾", "停在这", "周一", "周二", "周三", "周四", "周五", "周六", "周日",
};
// clang-format on

const std::string* textOf(std::string_view key, CatalogLanguage language) {
  const CatalogEntries& entries = documentCatalog().entries;
  auto found = entries.find(key);
  return found == entries.end() ? nullptr : found->second.text(language);
}

// The rules every catalog row keeps, checked on the source JSON itself.
TEST(ClientCatalogTest, EveryRowHasThreeNonEmptyTextsWithTheKeysPlaceholders) {
  JSONValue document = testing::embeddedDocument(client_data_text::catalog);
  EXPECT_EQ(document.list("locales"), (JSONValue::Array{"zh-CN", "en-US", "ja-JP"}));
  const JSONValue::Object& entries = document["entries"]->dictionary();
  ASSERT_FALSE(entries.empty());
  for (const auto& [key, row] : entries) {
    SCOPED_TRACE(key);
    ASSERT_EQ(row.dictionary().size(), 3u);
    for (const char* language : {"zh-CN", "en-US", "ja-JP"}) {
      std::string text = row.text(language, "");
      EXPECT_FALSE(text.empty()) << language;
      EXPECT_EQ(placeholders(text), placeholders(key)) << language;
    }
  }
  EXPECT_EQ(documentCatalog().entries.size(), entries.size());
}

TEST(ClientCatalogTest, DocumentTextsAreCatalogKeys) {
  std::vector<std::string> texts;
  const OptionalCapabilityRegistry& capabilities = ClientData::optionalCapabilities();
  for (const auto* list : {&capabilities.items, &capabilities.offers}) {
    for (const OptionalCapability& c : *list) {
      texts.insert(texts.end(), {c.title, c.summary, c.example, c.does, c.sees, c.off});
    }
  }
  const OnboardingOccupationQuestion& q = ClientData::onboardingOccupation();
  texts.insert(texts.end(), {q.question, q.multipleReply, q.skipReply, q.continueLabel, q.skipLabel, q.memory});
  for (const auto& option : q.options) texts.insert(texts.end(), {option.label, option.reply});
  texts.insert(texts.end(), std::begin(kReviewKeys), std::end(kReviewKeys));
  for (const std::string& text : texts) {
    EXPECT_NE(textOf(text, CatalogLanguage::enUS), nullptr) << text;
  }
}

TEST(ClientCatalogTest, TellingRows) {
  struct Row {
    const char* key;
    const char* zh;
    const char* en;
    const char* ja;
  };
  const Row rows[] = {
      {"请稍候", "请稍候", "Please wait", "少々お待ちください"},
      {"登录", "登录", "Sign in", "ログイン"},
      {"版本 %@（%@）", "版本 %@（%@）", "Version %@ (%@)", "バージョン %@（%@）"},
      {" %@ min", " %@ 分钟", " %@ min", " %@分"},
      {" %@分", " %@ 分钟", " %@ min", " %@分"},
      {"后端连接失败", "服务连接失败", "Service connection failed", "サービスに接続できませんでした"},
      {"是", "是", "Yes", "はい"},
      {"否", "否", "No", "いいえ"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    ASSERT_NE(textOf(r.key, CatalogLanguage::zhCN), nullptr);
    EXPECT_EQ(*textOf(r.key, CatalogLanguage::zhCN), r.zh);
    EXPECT_EQ(*textOf(r.key, CatalogLanguage::enUS), r.en);
    EXPECT_EQ(*textOf(r.key, CatalogLanguage::jaJP), r.ja);
  }
}

// The one-pass reader must agree with the general JSON reader on the real
// catalog, row by row.
TEST(ClientCatalogTest, OnePassReaderAgreesWithTheJSONTree) {
  JSONValue document = testing::embeddedDocument(client_data_text::catalog);
  CatalogEntries expected;
  for (const auto& [key, row] : document["entries"]->dictionary()) {
    CatalogRow r;
    for (const auto& [language, text] : row.dictionary()) r.set(*catalogLanguage(language), text.text());
    expected.emplace(key, r);
  }
  const ClientCatalog& catalog = documentCatalog();
  EXPECT_EQ(catalog.entries, expected);
  EXPECT_EQ(catalog.schemaVersion, 1);
  EXPECT_EQ(catalog.locales, (std::vector<std::string>{"zh-CN", "en-US", "ja-JP"}));
}

std::string failure(std::string_view json) {
  try {
    ClientCatalog::decode(json);
  } catch (const DocumentDecodingError& e) {
    return e.what();
  }
  return "";
}

TEST(ClientCatalogTest, MalformedCatalogsFailWithTheFirstProblem) {
  struct Case {
    const char* json;
    const char* expected;  // part of the description
  };
  const Case cases[] = {
      {R"({"schemaVersion":1,"locales":[],"entries":{"a":{"en-US":3}}})", "entries[\"a\"].en-US"},
      {R"({"schemaVersion":1,"locales":[],"entries":{"a":"A"}})", "entries[\"a\"]"},
      {R"({"schemaVersion":1,"locales":[],"entries":{"a":{"en-US":["A"]}}})", "found an array"},
      {R"({"schemaVersion":1,"locales":"zh-CN","entries":{}})", "locales"},
      {R"({"schemaVersion":1,"locales":[1],"entries":{}})", "locales"},
      {R"({"schemaVersion":1,"locales":[],"entries":[]})", "Expected an object at entries"},
      {R"({"schemaVersion":1,"locales":[]})", "\"entries\""},
      {R"({"schemaVersion":1,"entries":{}})", "\"locales\""},
      // The version decides before any shape problem, wherever it stands.
      {R"({"entries":{"a":1},"locales":[],"schemaVersion":3})", "Unsupported schemaVersion: 3"},
      {R"({"entries":{"a":1},"locales":[]})", "\"schemaVersion\""},
      {R"({"schemaVersion":{"major":1},"locales":[],"entries":{}})", "schemaVersion"},
      {R"({"schemaVersion":18446744073709551615,"locales":[],"entries":{}})", "schemaVersion"},
      {R"({"schemaVersion":1,"locales":[],"entries":{"a":{"en-US":3}})", "not valid JSON"},
      {"{\"schemaVersion\":1,\"locales\":[],\"entries\":{\"\xff\":{}}}", "not valid JSON"},
      {R"("catalog")", "top level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string message = failure(c.json);
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
}

TEST(ClientCatalogTest, ReaderSkipsUnknownMembersAndKeepsTheLastOfRepeatedKeys) {
  ClientCatalog catalog = ClientCatalog::decode(
      R"({"schemaVersion":1.0,"notes":{"deep":[[{"x":[1,{"y":null}]}]]},"locales":["zh-CN"],)"
      R"("entries":{"a":{"zh-CN":"甲","en-US":"A","fr-FR":"Ah"},"b":{"en-US":"B"},"a":{"en-US":"A2"}},)"
      R"("more":[{"entries":{"c":{}}}]})");
  ASSERT_EQ(catalog.entries.size(), 2u);
  const CatalogRow& a = catalog.entries.at("a");
  EXPECT_EQ(a.text(CatalogLanguage::zhCN), nullptr);
  EXPECT_EQ(*a.text(CatalogLanguage::enUS), "A2");
  EXPECT_EQ(catalog.entries.at("b").text(CatalogLanguage::jaJP), nullptr);
  EXPECT_EQ(catalog.locales, std::vector<std::string>{"zh-CN"});
}

TEST(ClientCatalogTest, DecodingThroughTheDocumentPathNamesTheCatalog) {
  std::string text = testing::jsonAsDocumentText(R"({"schemaVersion":1,"locales":[],"entries":{"a":{"en-US":3}}})");
  try {
    ClientData::decodeCatalog(text);
    FAIL() << "decoded";
  } catch (const ClientDataError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("client-data/catalog.json: Expected a string", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace kw
