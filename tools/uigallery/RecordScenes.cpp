#include "tools/uigallery/RecordScenes.h"

#include <QQuickItem>
#include <QTest>
#include <QVariant>
#include <chrono>
#include <optional>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/async/ManualExecutor.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Store = testing::FakeDetailStore;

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

// 1 March 2026, from 09:20 on (milliseconds).
constexpr double morning = 1772356800000.0;
constexpr double minute = 60000.0;

const Texts reportName{"季度报告", "Quarterly report", "四半期レポート"};

JSONValue record(const char* cardID, const std::string& title, double startMinutes, double minutes) {
  return JSONValue::object({{"cardId", text(cardID)},
                            {"title", text(title)},
                            {"startAt", JSONValue(morning + startMinutes * minute)},
                            {"endAt", JSONValue(morning + (startMinutes + minutes) * minute)}});
}

JSONValue reportMatter(const std::string& l) {
  return JSONValue::object(
      {{"id", text("m-report")},
       {"name", text(reportName.in(l))},
       {"records",
        JSONValue(JSONValue::Array{
            record("card-sheet", Texts{"核对预算表第二页的两行数字", "Checked two rows on page two of the budget sheet",
                                       "予算表2ページ目の二行を確認"}
                                     .in(l),
                   40, 35),
            record("card-summary",
                   Texts{"写季度报告摘要：把三个团队的进度、风险和下季度的计划合并成一页，给评审会准备",
                         "Wrote the quarterly summary: merged three teams' progress, risks and next quarter's plans "
                         "into one page for the review meeting",
                         "四半期報告の要約を作成：三チームの進捗、リスク、来期の計画をレビュー会議用に一枚にまとめた"}
                       .in(l),
                   -1440, 90),
            record("card-charts", Texts{"给图表补标题和出处", "Added captions and sources to the charts",
                                        "グラフに見出しと出典を追加"}
                                      .in(l),
                   120, 25),
            JSONValue::object({{"cardId", text("card-notes")},
                               {"title", text(Texts{"会议记录（没有时间）", "Meeting notes (no time)",
                                                    "会議メモ（時刻なし）"}
                                                  .in(l))}}),
        })}});
}

// A record with every optional section: a detailed explanation, its
// matter and workline, a category, observations (one without a start),
// screenshots kept here, attachments (one deleted) and facts.
JSONValue fullRecord(const std::string& l) {
  const double start = morning + 40 * minute;
  const double end = start + 35 * minute;
  return JSONValue::object(
      {{"batch", JSONValue::object({{"id", text("card-sheet")}, {"startAt", JSONValue(start)}, {"endAt", JSONValue(end)}})},
       {"card",
        JSONValue::object(
            {{"title", text(Texts{"核对预算表第二页的两行数字", "Checked two rows on page two of the budget sheet",
                                  "予算表2ページ目の二行を確認"}
                                .in(l))},
             {"summary", text(Texts{"在表格和财务系统之间来回对照，发现两行合计不一致。",
                                    "Went back and forth between the sheet and the finance system; two row totals "
                                    "disagree.",
                                    "シートと財務システムを行き来して照合し、二行の合計が合わないことを見つけた。"}
                                  .in(l))},
             {"startAt", JSONValue(start)},
             {"endAt", JSONValue(end)},
             {"category", text("coding")},
             {"metadata",
              JSONValue::object(
                  {{"detailedSummary",
                    text(Texts{"先打开了预算表第二页，对照财务系统导出的明细逐行检查。差异出在差旅和外包两行："
                               "表格里用的是上月汇率。已经在单元格旁留了批注，等 Mira 明早确认。",
                               "Opened page two of the budget sheet and checked it line by line against the export "
                               "from the finance system. The difference is in the travel and contractor rows: the "
                               "sheet still uses last month's exchange rate. Left a comment next to the cells for "
                               "Mira to confirm tomorrow morning.",
                               "予算表の2ページ目を開き、財務システムの明細と一行ずつ照合した。差は出張費と外注費の"
                               "二行で、シートが先月の為替レートのままだった。セルの横にコメントを残し、明朝 Mira "
                               "に確認してもらう。"}
                             .in(l))}})}})},
       {"observations",
        JSONValue(JSONValue::Array{
            JSONValue::object({{"startAt", JSONValue(start + 5 * minute)},
                               {"endAt", JSONValue(start + 20 * minute)},
                               {"summary", text(Texts{"表格：预算 2026 Q1.xlsx", "Spreadsheet: Budget 2026 Q1.xlsx",
                                                      "表計算：予算 2026 Q1.xlsx"}
                                                    .in(l))}}),
            JSONValue::object({{"summary", text(Texts{"浏览器：财务系统导出", "Browser: finance system export",
                                                      "ブラウザ：財務システムのエクスポート"}
                                                    .in(l))}}),
            JSONValue::object({{"startAt", JSONValue(start)},
                               {"endAt", JSONValue(start + 5 * minute)},
                               {"summary", text(Texts{"邮件：回复 Mira", "Mail: reply to Mira", "メール：Mira に返信"}.in(l))}}),
        })},
       {"localArtifacts", JSONValue(JSONValue::Array{
                              JSONValue::object({{"id", text("shot-1")}, {"capturedAt", JSONValue(start + 6 * minute)}}),
                              JSONValue::object({{"id", text("shot-2")}, {"capturedAt", JSONValue(start + 22 * minute)}}),
                          })},
       {"artifacts", JSONValue(JSONValue::Array{
                         JSONValue::object({{"id", text("a-1")}, {"kind", text("screenshot")}, {"isDeleted", JSONValue(false)}}),
                         JSONValue::object({{"id", text("a-2")}, {"kind", text("document")}, {"isDeleted", JSONValue(true)}}),
                     })},
       {"facts", JSONValue(JSONValue::Array{JSONValue::object(
                     {{"kind", text("window")}, {"app", text("LibreOffice Calc")}, {"seconds", JSONValue(900)}})})},
       {"evidenceRetentionDays", JSONValue(30)}});
}

// A record without evidence, long past its retention.
JSONValue clearedRecord(const std::string& l) {
  const double end = morning - 90 * 1440 * minute;
  return JSONValue::object(
      {{"batch", JSONValue::object({{"id", text("card-old")}})},
       {"card", JSONValue::object({{"title", text(Texts{"整理旧项目文档", "Tidied the old project docs",
                                                         "古いプロジェクト資料の整理"}
                                                       .in(l))},
                                   {"summary", text(Texts{"归档了三个目录。", "Archived three folders.",
                                                          "三つのフォルダをアーカイブした。"}
                                                        .in(l))},
                                   {"startAt", JSONValue(end - 50 * minute)},
                                   {"endAt", JSONValue(end)}})},
       {"artifacts", JSONValue(JSONValue::Array{JSONValue::object({{"id", text("a-9")}, {"isDeleted", JSONValue(true)}})})},
       {"evidenceRetentionDays", JSONValue(30)}});
}

Store::Answer answer(JSONValue result) { return {std::move(result), nullptr, 0ms}; }

// The week's distributions that place "card-sheet".
void distributions(Store& store, const std::string& l) {
  JSONValue line = reportMatter(l);
  store.answers["matters.distribution"].push_back(
      answer(JSONValue::object({{"distribution", JSONValue::object({{"lines", JSONValue(JSONValue::Array{line})}})}})));
  store.answers["worklines.distribution"].push_back(answer(JSONValue::object(
      {{"lines", JSONValue(JSONValue::Array{JSONValue::object(
                     {{"id", text("w-finance")},
                      {"name", text(Texts{"财务", "Finance", "財務"}.in(l))},
                      {"records", JSONValue(JSONValue::Array{JSONValue::object({{"cardId", text("card-sheet")}})})}})})}})));
}

void connected(Store& store) {
  store.reading.isConnected = true;
  store.reading.workspaceVisible = true;
}

QQuickItem* find(QQuickItem* from, const QString& name) {
  if (from->objectName() == name && from->isVisible()) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = find(child, name)) return found;
  }
  return nullptr;
}

// Opens every group of the record page.
void openGroups(QQuickItem* from) {
  if (from->objectName().startsWith(QLatin1String("native-activity-")) &&
      from->metaObject()->indexOfProperty("expanded") >= 0) {
    from->setProperty("expanded", true);
  }
  for (QQuickItem* child : from->childItems()) openGroups(child);
}

JSONValue correction(const std::string& l, const char* state) {
  return JSONValue::object(
      {{"summary", text(Texts{"已把 10:20–11:05 的记录从「季度报告」移到「财务」。",
                              "Moved the record from 10:20–11:05 from \"Quarterly report\" to \"Finance\".",
                              "10:20–11:05 の記録を「四半期レポート」から「財務」に移しました。"}
                            .in(l))},
       {"undoToken", text("undo-7f3a")},
       {"state", text(state)}});
}

}  // namespace

const std::vector<RecordGalleryScene>& recordGalleryScenes() {
  static const std::vector<RecordGalleryScene> scenes{
      {"records-matter-page", 560, 900,
       [](Store& store, const std::string& l) {
         connected(store);
         store.navigation.openDetail(NativeWorkbenchDetail::makeMatter(reportMatter(l)));
       },
       {},
       {}},
      {"records-record-page", 560, 1640,
       [](Store& store, const std::string& l) {
         connected(store);
         store.answers["activity.batch.detail"].push_back(answer(fullRecord(l)));
         distributions(store, l);
         store.answers["activity.artifact.openLocal"].push_back(answer(JSONValue::object({{"opened", JSONValue(true)}})));
         store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-sheet"));
       },
       [](QQuickItem& root, ManualExecutor& executor) {
         executor.runUntilIdle();
         // One operation, so that its receipt shows too.
         if (QQuickItem* page = find(&root, QStringLiteral("native-activity-detail"))) {
           QObject* state = page->property("pageState").value<QObject*>();
           if (state) QMetaObject::invokeMethod(state, "openScreenshot", Q_ARG(int, 0));
           executor.runUntilIdle();
           openGroups(page);
           // The chevrons turn as the groups open; the picture shows them
           // once they have turned.
           QTest::qWait(400);
         }
       },
       {}},
      {"records-cleared-evidence", 560, 560,
       [](Store& store, const std::string& l) {
         connected(store);
         store.answers["activity.batch.detail"].push_back(answer(clearedRecord(l)));
         store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-old"));
       },
       {},
       {}},
      {"records-loading", 560, 240,
       [](Store& store, const std::string&) {
         connected(store);
         // Answered an hour later, which the picture does not wait for.
         store.answers["activity.batch.detail"].push_back({JSONValue(), nullptr, std::chrono::hours(1)});
         store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-sheet"));
       },
       {},
       {}},
      {"records-failure", 560, 240,
       [](Store& store, const std::string&) {
         connected(store);
         store.answers["activity.batch.detail"].push_back(
             {JSONValue(), std::make_exception_ptr(BackendFailure("batch_not_found")), 0ms});
         store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-sheet"));
       },
       {},
       {}},
      {"records-source-unavailable", 560, 240,
       [](Store& store, const std::string&) {
         connected(store);
         store.answers["activity.batch.detail"].push_back(answer(JSONValue::object({{"batch", JSONValue::object({})}})));
         store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-sheet"));
       },
       {},
       {}},
      {"records-two-layers", 560, 900,
       [](Store& store, const std::string& l) {
         connected(store);
         store.answers["activity.batch.detail"].push_back(answer(fullRecord(l)));
         distributions(store, l);
         store.navigation.openDetail(NativeWorkbenchDetail::makeMatter(reportMatter(l)));
         store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-sheet"));
       },
       {},
       {}},
      {"records-receipt-standing", 480, 110,
       [](Store& store, const std::string&) {
         connected(store);
         // Nothing unfinished to resume.
         store.undoAnswers.push_back({std::nullopt, nullptr, 0ms});
       },
       {}, [](const std::string& l) { return correction(l, "applied"); }},
      {"records-receipt-busy", 480, 110,
       [](Store& store, const std::string&) {
         connected(store);
         store.undoAnswers.push_back({std::nullopt, nullptr, std::chrono::hours(1)});
       },
       {}, [](const std::string& l) { return correction(l, "applied"); }},
      {"records-receipt-failed", 480, 130,
       [](Store& store, const std::string&) {
         connected(store);
         store.undoAnswers.push_back(
             {std::nullopt, std::make_exception_ptr(BackendFailure("response_interrupted", std::nullopt, true)), 0ms});
       },
       {}, [](const std::string& l) { return correction(l, "applied"); }},
      {"records-receipt-undone", 480, 110, [](Store& store, const std::string&) { connected(store); }, {},
       [](const std::string& l) { return correction(l, "undone"); }},
  };
  return scenes;
}

}  // namespace kw
