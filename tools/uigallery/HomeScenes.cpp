#include "tools/uigallery/HomeScenes.h"

#include <QQuickItem>
#include <chrono>
#include <utility>

#include "support/async/ManualExecutor.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Store = testing::FakeHomeStore;

// A text in the scene's language.
struct Texts {
  const char* zh;
  const char* en;
  const char* ja;
  std::string in(const std::string& language) const {
    return language == "en-US" ? en : language == "ja-JP" ? ja : zh;
  }
};

JSONValue text(std::string value) { return JSONValue(std::move(value)); }

JSONValue strings(std::initializer_list<const char*> values) {
  JSONValue::Array array;
  for (const char* value : values) array.emplace_back(value);
  return JSONValue(std::move(array));
}

JSONValue thing(const char* key, const std::string& name, const std::string& tag, const char* status,
                const std::string& checkpoint, JSONValue::Object extra = {}) {
  JSONValue::Object fields{{"key", text(key)},
                           {"name", text(name)},
                           {"mainTag", tag.empty() ? JSONValue() : text(tag)},
                           {"status", text(status)},
                           {"checkpoint", text(checkpoint)},
                           {"matterIds", strings({})},
                           {"cardIds", strings({})},
                           {"workTags", strings({})},
                           {"blockerTag", JSONValue()},
                           {"timeTag", JSONValue()}};
  for (auto& [member, value] : extra) fields[member] = std::move(value);
  return JSONValue(std::move(fields));
}

JSONValue matter(const char* id, const std::string& name, const std::string& checkpoint, bool done) {
  return JSONValue::object({{"id", text(id)},
                            {"name", text(name)},
                            {"checkpoint", text(checkpoint)},
                            {"completedAt", done ? JSONValue(1772400000.0) : JSONValue()},
                            {"records", JSONValue(JSONValue::Array{})}});
}

// Today, featured: three tags and an untagged thing, a decision, a stuck
// thing, one on hold for 3 days and one from yesterday, six finished
// things, a just-seen entry under an open thing and one of its own.
JSONValue featuredDay(const std::string& l) {
  const std::string work = Texts{"工作", "Work", "仕事"}.in(l);
  const std::string study = Texts{"学习", "Study", "勉強"}.in(l);
  const std::string home = Texts{"家里", "Home", "家のこと"}.in(l);
  JSONValue::Array things{
      thing("t-report", Texts{"季度报告", "Quarterly report", "四半期レポート"}.in(l), work, "open",
            Texts{"写完了摘要和前两张表，预算数字和财务表对不上两行，留了备注给 Mira 在明早评审前核对；剩下的图表还缺标题和出处。",
                  "Drafted the summary and the first two tables; two budget rows disagree with the finance sheet, "
                  "so there is a note for Mira to check them before tomorrow's review. The charts still need captions.",
                  "要約と最初の二つの表を書き終えた。予算の二行が財務シートと合わないので、明朝のレビュー前に Mira "
                  "に確認してもらうメモを残した。残りのグラフにはまだ見出しと出典がない。"}
                .in(l),
            {{"matterIds", strings({"m-report"})},
             {"blockerTag", text("needs_decision")},
             {"timeTag", JSONValue::object({{"kind", text("continued")}})}}),
      thing("t-deploy", Texts{"发布流水线", "Release pipeline", "リリースパイプライン"}.in(l), work, "open",
            Texts{"签名步骤在新机器上失败，卡在证书上。", "The signing step fails on the new runner; stuck on the certificate.",
                  "新しいランナーで署名ステップが失敗、証明書で止まっている。"}
                .in(l),
            {{"matterIds", strings({"m-deploy"})}, {"blockerTag", text("stuck")}}),
      thing("t-thesis", Texts{"论文第三章", "Thesis chapter three", "論文の第三章"}.in(l), study, "open",
            Texts{"等导师的批注。", "Waiting for the supervisor's notes.", "指導教員のコメント待ち。"}.in(l),
            {{"matterIds", strings({"m-thesis"})},
             {"blockerTag", text("waiting_others")},
             {"timeTag", JSONValue::object({{"kind", text("paused")}, {"days", JSONValue(3)}})}}),
      thing("t-flat", Texts{"续租合同", "Lease renewal", "賃貸契約の更新"}.in(l), home, "open",
            Texts{"对比了两份报价。", "Compared the two offers.", "二つの見積もりを比べた。"}.in(l),
            {{"matterIds", strings({"m-flat"})}}),
      thing("t-misc", Texts{"整理下载文件夹", "Tidy the downloads folder", "ダウンロードフォルダの整理"}.in(l), "", "open",
            "", {{"cardIds", strings({"card-misc"})}}),
  };
  const Texts finished[] = {
      {"回复客户邮件", "Answered the client's email", "顧客メールに返信"},
      {"更新周报", "Weekly update", "週報の更新"},
      {"修好登录页", "Fixed the sign-in page", "ログイン画面を修正"},
      {"预约牙医", "Booked the dentist", "歯医者を予約"},
      {"读完综述", "Read the survey paper", "サーベイ論文を読了"},
      {"交水电费", "Paid the utilities", "光熱費を支払い"},
  };
  int index = 0;
  for (const Texts& name : finished) {
    const char* keys[] = {"d1", "d2", "d3", "d4", "d5", "d6"};
    things.push_back(thing(keys[index], name.in(l), index % 3 == 2 ? home : work, "done", "",
                           {{"cardIds", strings({"card-done"})}}));
    ++index;
  }
  return JSONValue::object(
      {{"logicalDay", text("2026-03-02")},
       {"presentation", JSONValue::object({{"things", JSONValue(std::move(things))}})},
       {"matters", JSONValue(JSONValue::Array{
                       matter("m-report", Texts{"季度报告", "Quarterly report", "四半期レポート"}.in(l), "", false),
                       matter("m-deploy", Texts{"发布流水线", "Release pipeline", "リリースパイプライン"}.in(l), "", false),
                   })},
       {"justSeen",
        JSONValue(JSONValue::Array{
            JSONValue::object({{"matterId", text("m-report")},
                               {"cardId", text("card-sheet")},
                               {"name", text(Texts{"预算表 · 第二页", "Budget sheet, page two", "予算表・2ページ目"}.in(l))},
                               {"checkpoint", text("")}}),
            JSONValue::object({{"matterId", JSONValue()},
                               {"cardId", text("card-article")},
                               {"name", text(Texts{"一篇关于本地优先软件的文章", "An article on local-first software",
                                                   "ローカルファーストなソフトウェアの記事"}
                                                 .in(l))},
                               {"checkpoint", text(Texts{"读到一半。", "Halfway through.", "半分まで読んだ。"}.in(l))}}),
        })}});
}

// Yesterday, in the plain form: open matters and finished ones.
JSONValue yesterday(const std::string& l) {
  return JSONValue::object(
      {{"logicalDay", text("2026-03-01")},
       {"matters",
        JSONValue(JSONValue::Array{
            matter("p-budget", Texts{"预算评审", "Budget review", "予算レビュー"}.in(l),
                   Texts{"把去年同期的数字补进了对比表，还差市场部的两行。",
                         "Filled in last year's figures for the comparison; two marketing rows are still missing.",
                         "前年同期の数字を比較表に入れた。マーケティングの二行がまだ足りない。"}
                       .in(l),
                   false),
            matter("p-slides", Texts{"分享会幻灯片", "Talk slides", "勉強会のスライド"}.in(l),
                   Texts{"大纲定了。", "Outline settled.", "構成が決まった。"}.in(l), false),
            matter("p-a", Texts{"报销", "Expenses", "経費精算"}.in(l), "", true),
            matter("p-b", Texts{"代码评审", "Code review", "コードレビュー"}.in(l), "", true),
        })},
       {"justSeen", JSONValue(JSONValue::Array{})}});
}

// The day before, presentation form, not featured: open things regrouped
// by tag and more than four finished ones.
JSONValue twoDaysAgo(const std::string& l) {
  const std::string work = Texts{"工作", "Work", "仕事"}.in(l);
  const std::string study = Texts{"学习", "Study", "勉強"}.in(l);
  JSONValue::Array things{
      thing("o1", Texts{"接口文档", "API documentation", "API ドキュメント"}.in(l), work, "open",
            Texts{"补完了错误码一节。", "Finished the error codes section.", "エラーコードの節を書き終えた。"}.in(l)),
      thing("o2", Texts{"日语听力", "Japanese listening", "英語のリスニング"}.in(l), study, "open", ""),
      thing("o3", Texts{"值班交接", "On-call handover", "当番の引き継ぎ"}.in(l), work, "open", ""),
  };
  const char* keys[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7"};
  const Texts names[] = {{"晨会", "Stand-up", "朝会"},           {"合并分支", "Merged the branch", "ブランチをマージ"},
                         {"改简历", "Updated the CV", "履歴書の更新"}, {"买菜", "Groceries", "買い出し"},
                         {"备份照片", "Backed up photos", "写真のバックアップ"}, {"退货", "Returned a parcel", "返品"},
                         {"洗车", "Car wash", "洗車"}};
  for (int i = 0; i < 7; ++i) things.push_back(thing(keys[i], names[i].in(l), work, "done", ""));
  return JSONValue::object({{"logicalDay", text("2026-02-28")},
                            {"presentation", JSONValue::object({{"things", JSONValue(std::move(things))}})},
                            {"matters", JSONValue(JSONValue::Array{})},
                            {"justSeen", JSONValue(JSONValue::Array{})}});
}

JSONValue emptyDay(const char* logicalDay) {
  return JSONValue::object({{"logicalDay", text(logicalDay)},
                            {"matters", JSONValue(JSONValue::Array{})},
                            {"justSeen", JSONValue(JSONValue::Array{})}});
}

Store::Answer days(JSONValue::Array list, JSONValue cursor = JSONValue()) {
  return {JSONValue::object({{"days", JSONValue(std::move(list))}, {"nextCursor", std::move(cursor)}}), std::nullopt,
          0ms};
}

Store::Answer line(const std::string& l) {
  const std::string content =
      Texts{"报告那两行数字我帮你标出来了，去看看吧。<aside>才不是特意等你的。</aside>",
            "I marked the two rows in the report for you, go take a look.<aside>Not that I was waiting.</aside>",
            "レポートのあの二行、印をつけておいたよ。見てきて。<aside>別に待ってたわけじゃないけど。</aside>"}
          .in(l);
  return {JSONValue::object({{"id", text("line-1")},
                             {"role", text("assistant")},
                             {"content", text(content)},
                             {"createdAt", JSONValue(1772445600000.0)}}),
          std::nullopt, 0ms};
}

void connected(Store& store, bool recording) {
  store.reading.isConnected = true;
  store.reading.workspaceVisible = true;
  store.reading.snapshot =
      JSONValue::object({{"character", JSONValue::object({{"state", JSONValue::object({{"mood", text("happy")}})}})}});
  store.reading.settings =
      JSONValue::object({{"debug", JSONValue::object({{"activitySamplingEnabled", JSONValue(recording)}})}});
}

// The day list's delegates, by objectName, among the visual children.
QQuickItem* find(QQuickItem* from, const QString& name) {
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = find(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

const std::vector<HomeGalleryScene>& homeGalleryScenes() {
  static const std::vector<HomeGalleryScene> scenes{
      {"home-page", 560, 1400,
       [](Store& store, const std::string& l) {
         connected(store, true);
         store.lastDays = days({featuredDay(l), yesterday(l), twoDaysAgo(l), emptyDay("2026-02-27")},
                               text("days-page-1"));
         store.speech.push_back(line(l));
       },
       {}},
      {"home-done-expanded", 560, 1100,
       [](Store& store, const std::string& l) {
         connected(store, true);
         store.lastDays = days({featuredDay(l)});
         store.speech.push_back(line(l));
       },
       [](QQuickItem& page, ManualExecutor& executor) {
         executor.runUntilIdle();
         if (QQuickItem* day = find(&page, QStringLiteral("native-day-2026-03-02"))) {
           day->setProperty("doneExpanded", true);
         }
       }},
      {"home-loading", 560, 400,
       [](Store& store, const std::string&) {
         connected(store, true);
         // Answered an hour later, which the picture does not wait for.
         store.lastDays = days({});
         store.lastDays.delay = std::chrono::hours(1);
       },
       {}},
      {"home-failure", 560, 400,
       [](Store& store, const std::string&) {
         connected(store, true);
         store.reading.snapshot = JSONValue::object(
             {{"analysisHealth", JSONValue::object({{"status", text("failing")}, {"reason", text("timeout")}})}});
         store.lastDays = days({});
         store.lastDays.failure = "network_unreachable";
       },
       {}},
      {"home-empty-recording", 560, 400,
       [](Store& store, const std::string&) {
         connected(store, true);
         store.lastDays = days({emptyDay("2026-03-02"), emptyDay("2026-03-01")});
       },
       {}},
      {"home-empty-off", 560, 400,
       [](Store& store, const std::string&) {
         connected(store, false);
         store.lastDays = days({emptyDay("2026-03-02")});
       },
       {}},
  };
  return scenes;
}

}  // namespace kw
