#include "ui/review/ReviewObjects.h"

#include <QMetaObject>
#include <algorithm>
#include <string>
#include <utility>

#include "app/review/NativeReviewContentModel.h"
#include "app/review/NativeReviewViewModel.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "ui/design/DesignObjects.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

using Content = NativeReviewContentModel;

QColor colorOf(const Content::Color& color) {
  QColor resolved;
  if (color.paletteIndex >= 0 && color.paletteIndex < static_cast<int>(Content::palette.size())) {
    const auto& rgb = Content::palette[static_cast<std::size_t>(color.paletteIndex)];
    resolved = QColor(rgb.red, rgb.green, rgb.blue);
  } else {
    resolved = QmlBrannockTheme::color(QStringLiteral("secondary"));
  }
  resolved.setAlphaF(resolved.alphaF() * std::clamp(color.opacity, 0.0, 1.0));
  return resolved;
}

QVariant optionalText(const std::optional<std::string>& text) { return text ? QVariant(qs(*text)) : QVariant(); }

QVariantList texts(const std::vector<std::string>& lines) {
  QVariantList list;
  for (const auto& line : lines) list.push_back(qs(line));
  return list;
}

QVariant panelOf(const std::optional<Content::UpcomingPanel>& panel) {
  if (!panel) return {};
  QVariantList days;
  for (const auto& day : panel->days) {
    QVariantList items;
    for (const auto& item : day.items) {
      std::string accessible = item.time.value_or("");
      for (const std::string* part : {&item.title, item.source ? &*item.source : nullptr}) {
        if (!part || part->empty()) continue;
        if (!accessible.empty()) accessible += ", ";
        accessible += *part;
      }
      items.push_back(QVariantMap{{"id", qs(item.id)},
                                  {"time", optionalText(item.time)},
                                  {"title", qs(item.title)},
                                  {"source", optionalText(item.source)},
                                  {"accessibleName", qs(accessible)}});
    }
    days.push_back(QVariantMap{{"id", qs(day.id)}, {"heading", optionalText(day.heading)}, {"items", items}});
  }
  return QVariantMap{{"title", qs(panel->title)},
                     {"identifier", qs(panel->identifier)},
                     {"emptyLine", optionalText(panel->emptyLine)},
                     {"days", days},
                     {"more", optionalText(panel->more)}};
}

QVariantMap contentOf(const Content& page) {
  static constexpr const char* firstBlocks[] = {"none", "empty", "upcomingOnly"};
  static constexpr const char* periodBlocks[] = {"none", "week", "day", "column"};
  QVariantList metrics;
  for (const auto& metric : page.metrics()) {
    metrics.push_back(QVariantMap{{"id", qs(metric.id)},
                                  {"title", qs(metric.title)},
                                  {"value", qs(metric.value)},
                                  {"detail", qs(metric.detail)},
                                  {"comparison", qs(metric.comparison)}});
  }
  QVariantList timeline;
  for (const auto& row : page.timeline()) {
    QVariantList segments;
    for (const auto& segment : row.segments) {
      segments.push_back(QVariantMap{{"offset", segment.offset},
                                     {"visible", segment.visible},
                                     {"color", colorOf(segment.color)},
                                     {"help", qs(segment.help)}});
    }
    timeline.push_back(QVariantMap{{"id", qs(row.id)},
                                   {"name", qs(row.name)},
                                   {"total", qs(row.total)},
                                   {"accessibleName", qs(row.accessibleName)},
                                   {"segments", segments}});
  }
  QVariantList heatmap;
  for (const auto& row : page.heatmap()) {
    QVariantList cells;
    for (const auto& cell : row.cells) {
      cells.push_back(QVariantMap{{"hour", static_cast<qlonglong>(cell.hour)},
                                  {"color", colorOf(cell.color)},
                                  {"opacity", cell.opacity},
                                  {"help", qs(cell.help)},
                                  {"accessibleName", qs(cell.accessibleName)}});
    }
    heatmap.push_back(QVariantMap{{"day", qs(row.day)}, {"label", qs(row.label)}, {"cells", cells}});
  }
  QVariantList groups;
  for (const auto& group : page.groups()) {
    groups.push_back(QVariantMap{{"id", qs(group.id)},
                                 {"name", qs(group.name)},
                                 {"color", colorOf(group.color)},
                                 {"share", group.share},
                                 {"total", qs(group.total)},
                                 {"accessibleName", qs(group.accessibleName)}});
  }
  QVariantList contexts;
  for (const auto& context : page.contexts()) {
    contexts.push_back(
        QVariantMap{{"key", qs(context.key)}, {"label", qs(context.label)}, {"time", qs(context.time)}});
  }
  QVariantList table;
  for (const auto& group : page.table()) {
    QVariantList rows;
    for (const auto& row : group.rows) {
      QVariantList heights;
      for (const double height : row.dayBarHeights) heights.push_back(height);
      rows.push_back(QVariantMap{{"id", qs(row.id)},
                                 {"name", qs(row.name)},
                                 {"unassigned", row.unassigned},
                                 {"project", optionalText(row.project)},
                                 {"color", colorOf(row.color)},
                                 {"share", row.share},
                                 {"dayBarHeights", heights},
                                 {"dayBarHelp", texts(row.dayBarHelp)},
                                 {"amount", qs(row.amount)},
                                 {"percent", qs(row.percent)},
                                 {"change", qs(row.change)},
                                 {"status", optionalText(row.status)},
                                 {"completed", row.completed},
                                 {"checkpoint", qs(row.checkpoint)}});
    }
    table.push_back(QVariantMap{{"id", qs(group.id)},
                                {"header", optionalText(group.header)},
                                {"color", colorOf(group.color)},
                                {"rows", rows}});
  }
  return QVariantMap{{"week", page.isWeek()},
                     {"hasActivity", page.hasActivity()},
                     {"firstBlock", firstBlocks[static_cast<int>(page.firstBlock())]},
                     {"periodBlock", periodBlocks[static_cast<int>(page.periodBlock())]},
                     {"emptyTitle", qs(page.emptyTitle())},
                     {"emptyDetail", qs(page.emptyDetail())},
                     {"upcomingOnlyLine", qs(page.upcomingOnlyLine())},
                     {"metrics", metrics},
                     {"upcoming", panelOf(page.upcoming())},
                     {"fallbackUpcoming", panelOf(page.fallbackUpcoming())},
                     {"axis", texts(Content::axis(page.hours()))},
                     {"timeline", timeline},
                     {"heatmap", heatmap},
                     {"groups", groups},
                     {"contexts", contexts},
                     {"rhythm", texts(page.rhythm())},
                     {"lines", texts(page.lines())},
                     {"tableHeader", texts(page.tableHeader())},
                     {"table", table},
                     {"completedLabel", qs(L("收尾"))}};
}

}  // namespace

QmlReviewView::QmlReviewView(NativeReviewViewModel& model, QObject* parent) : QObject(parent), model_(model) {
  modelSubscription_ = model_.onChanged([this] { schedule(); });
  // The new language is in force when this is called: the texts are read at once.
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { refresh(); });
  refresh();
}

QmlReviewView::~QmlReviewView() = default;

void QmlReviewView::turn(int step) { model_.turn(step < 0 ? -1 : 1); }

void QmlReviewView::switchPeriod(const QString& period) { model_.switchPeriod(period.toStdString()); }

void QmlReviewView::retry() { model_.retry(); }

void QmlReviewView::schedule() {
  if (posted_) return;
  posted_ = true;
  // Queued on this object: a post that outlives it is dropped with it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        posted_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void QmlReviewView::refresh() {
  title_ = qs(model_.title());
  subtitle_ = qs(model_.subtitle().value_or(std::string()));
  period_ = qs(model_.period());
  canGoForward_ = model_.canGoForward();
  showsLoadingRow_ = model_.showsLoadingRow();
  failed_ = model_.failed();
  hasContent_ = !model_.response().isNull();
  QVariantMap content = hasContent_ ? contentOf(Content(model_.presentation(), model_.fallbackUpcoming())) : QVariantMap();
  const bool contentDiffers = content != content_;
  if (contentDiffers) content_ = std::move(content);
  Q_EMIT changed();
  if (contentDiffers) Q_EMIT contentChanged();
}

}  // namespace kw
