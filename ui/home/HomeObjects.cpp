#include "ui/home/HomeObjects.h"

#include <QJsonDocument>
#include <QUrl>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/chatpage/NativeChatHeader.h"
#include "app/home/NativeHomeModel.h"
#include "app/workbench/NativeInterfaceImages.h"
#include "store/NativeHomeStore.h"
#include "support/async/Executor.h"
#include "support/localization/Localization.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "ui/design/DesignObjects.h"
#include "ui/design/PerformanceAnchors.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QColor qcolor(const BrannockColor& color) { return toQColor(color.red, color.green, color.blue, color.alpha); }

const std::string& language() { return NativeLanguage::shared().identifier(); }

// What a tap opens, as the row's map carries it back to `open`.
void putTarget(QVariantMap& map, const NativeMatterDayTarget& target) {
  map.insert(QStringLiteral("matterIndex"), target.matterIndex ? static_cast<int>(*target.matterIndex) : -1);
  map.insert(QStringLiteral("cardID"), qt(target.cardID));
}

QVariantMap rowMap(const NativeMatterDayRow& row) {
  QVariantList subRows;
  subRows.reserve(static_cast<qsizetype>(row.subRows.size()));
  for (const NativeMatterDaySubRow& sub : row.subRows) {
    QVariantMap map{{QStringLiteral("name"), qt(sub.name)},
                    {QStringLiteral("accessibilityID"), qt(sub.accessibilityID)},
                    {QStringLiteral("key"), qt(sub.key)}};
    putTarget(map, sub.opens);
    subRows.append(map);
  }
  QVariantMap map{
      {QStringLiteral("compact"), row.compact},
      {QStringLiteral("name"), qt(row.name)},
      {QStringLiteral("checkpoint"), qt(row.checkpoint)},
      {QStringLiteral("checkpointMaxLines"), row.checkpointMaxLines},
      {QStringLiteral("tagText"), qt(row.tagText)},
      {QStringLiteral("chipText"), row.blocker ? qt(row.blocker->text) : QString()},
      {QStringLiteral("chipTextColor"), row.blocker ? qcolor(row.blocker->textColor) : QColor()},
      {QStringLiteral("chipFill"), row.blocker ? qcolor(row.blocker->fill) : QColor()},
      {QStringLiteral("timeTag"), qt(row.timeTag)},
      {QStringLiteral("accessibilityID"), qt(row.accessibilityID)},
      {QStringLiteral("key"), qt(row.key)},
      {QStringLiteral("subRows"), subRows},
  };
  putTarget(map, row.opens);
  return map;
}

QVariantList compactMaps(const std::vector<NativeMatterDayCompactItem>& items) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(items.size()));
  for (const NativeMatterDayCompactItem& item : items) {
    list.append(QVariantMap{{QStringLiteral("label"), qt(item.label)}, {QStringLiteral("row"), rowMap(item.row)}});
  }
  return list;
}

QVariantList rowMaps(const std::vector<NativeMatterDayRow>& rows) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(rows.size()));
  for (const NativeMatterDayRow& row : rows) list.append(rowMap(row));
  return list;
}

QVariantMap dayMap(const NativeHomeModel& model, const NativeHomeDayEntry& entry) {
  QVariantMap map{{QStringLiteral("key"), qt(entry.key)}, {QStringLiteral("featured"), entry.featured}};
  switch (entry.kind) {
    case NativeHomeDayEntry::Kind::blank:
      map.insert(QStringLiteral("kind"), QStringLiteral("blank"));
      return map;
    case NativeHomeDayEntry::Kind::nothingToday:
      map.insert(QStringLiteral("kind"), QStringLiteral("nothingToday"));
      return map;
    case NativeHomeDayEntry::Kind::presentation:
      break;
  }
  const NativeMatterDayPresentation day = model.dayPresentation(entry, language());
  QVariantList sections;
  sections.reserve(static_cast<qsizetype>(day.sections.size()));
  for (const NativeMatterDaySection& section : day.sections) {
    sections.append(QVariantMap{{QStringLiteral("tag"), qt(section.tag)},
                                {QStringLiteral("heading"), qt(section.heading)},
                                {QStringLiteral("headingIsTag"), section.headingIsTag},
                                {QStringLiteral("rows"), rowMaps(section.rows)}});
  }
  map.insert(QStringLiteral("kind"), QStringLiteral("presentation"));
  map.insert(QStringLiteral("logicalDay"), qt(day.logicalDay));
  map.insert(QStringLiteral("title"), qt(day.title));
  map.insert(QStringLiteral("presentationForm"), day.presentationForm);
  map.insert(QStringLiteral("freshHeading"), qt(day.freshHeading));
  map.insert(QStringLiteral("freshRows"), rowMaps(day.freshRows));
  map.insert(QStringLiteral("sections"), sections);
  map.insert(QStringLiteral("hasDone"), day.hasDone);
  map.insert(QStringLiteral("doneToggleLabel"), qt(day.doneToggleLabel));
  map.insert(QStringLiteral("doneNames"), qt(day.doneNames));
  map.insert(QStringLiteral("doneMore"), qt(day.doneMore));
  map.insert(QStringLiteral("doneToggleID"), qt(day.doneToggleID));
  map.insert(QStringLiteral("doneRows"), compactMaps(day.doneRows));
  map.insert(QStringLiteral("compactRows"), compactMaps(day.compactRows));
  map.insert(QStringLiteral("doneLine"), qt(day.doneLine));
  return map;
}

}  // namespace

// --- Host ---

QmlHomeHost::QmlHomeHost(NativeHomeStore& store, Executor& main, QObject* parent)
    : QObject(parent), store_(store), main_(main) {}

QmlHomeHost::~QmlHomeHost() = default;

QString QmlHomeHost::avatarSource(const std::filesystem::path& presentationRoot, std::string_view mood) {
  if (presentationRoot.empty()) return {};
  for (const std::string& relative : {nativeBrannockMoodAvatarPath(mood), std::string(nativeNeutralMoodHeadPath)}) {
    const std::filesystem::path file = presentationRoot / relative;
    if (!NativeInterfaceImages::image(file)) continue;
    // The chat page's image provider cuts the picture to a circle.
    return QStringLiteral("image://chat/file/") +
           QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(file.string()).mid(1), "/"));
  }
  return {};
}

// --- The page ---

NativeHomePageState::NativeHomePageState(QObject* parent) : QObject(parent) {}

NativeHomePageState::~NativeHomePageState() = default;

QObject* NativeHomePageState::host() const { return host_; }

void NativeHomePageState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlHomeHost*>(host);
  if (typed == host_ || model_) return;
  host_ = typed;
  start();
  Q_EMIT changed();
}

void NativeHomePageState::componentComplete() {
  complete_ = true;
  start();
}

void NativeHomePageState::start() {
  if (!complete_ || !host_ || model_) return;
  model_ = std::make_unique<NativeHomeModel>(host_->store(), host_->executor());
  modelSubscription_ = model_->onChanged([this] { modelChanged(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this, alive = liveness_.token()](const std::string&) {
    if (!alive) return;
    syncDays(true);
    scheduleChanged();
  });
  syncDays(true);
  refresh();
  announced_ = announcedValues();
  Q_EMIT changed();
}

void NativeHomePageState::modelChanged() {
  syncDays(false);
  scheduleChanged();
}

void NativeHomePageState::syncDays(bool force) {
  if (!model_) return;
  // The model reports every flag and line change too: the days are looked
  // at again only when the days themselves changed (or the language did).
  if (!force && built_ && builtRevision_ == model_->daysRevision()) return;
  built_ = true;
  builtRevision_ = model_->daysRevision();
  const std::vector<NativeHomeDayEntry> entries = model_->dayEntries();
  std::vector<NativeHomeDaysModel::Day> days;
  days.reserve(entries.size());
  for (const NativeHomeDayEntry& entry : entries) days.push_back({qt(entry.key), dayMap(*model_, entry)});
  days_.setDays(std::move(days));
}

void NativeHomePageState::scheduleChanged() {
  if (posted_ || !host_) return;
  posted_ = true;
  host_->executor().post([this, alive = liveness_.token()] {
    if (!alive || !posted_) return;
    announce();
  });
}

void NativeHomePageState::announce() {
  posted_ = false;
  refresh();
  // Every property shares the one signal, and every binding of the page
  // runs again on it: announce only a change.
  QVariantList announced = announcedValues();
  if (announced == announced_) return;
  announced_ = std::move(announced);
  Q_EMIT changed();
}

void NativeHomePageState::refresh() {
  if (!model_) {
    shown_ = {};
    return;
  }
  const NativeHomeModel& model = *model_;
  shown_.visible = model.visible();
  shown_.showsBubble = model.showsBubble();
  shown_.bubbleText = qt(model.bubbleText());
  shown_.avatarSource = QmlHomeHost::avatarSource(model.presentationRoot(), model.mood());
  shown_.userAway = model.userAway();
  shown_.showsLoadingRow = model.showsLoadingRow();
  shown_.showsFailureRow = model.showsFailureRow();
  const std::optional<std::string> notice = model.analysisNotice();
  shown_.analysisNotice = notice ? qt(*notice) : QString();
  shown_.showsEmptyState = model.showsEmptyState();
  const NativeRecordingEmptyState empty = model.emptyState(language());
  shown_.emptyState = {{QStringLiteral("symbol"), qt(empty.symbol)},
                       {QStringLiteral("title"), qt(empty.title)},
                       {QStringLiteral("detail"), qt(empty.detail)},
                       {QStringLiteral("showsEnableButton"), empty.showsEnableButton},
                       {QStringLiteral("enableTitle"), qt(empty.enableTitle)}};
  shown_.showsEarlier = model.showsEarlier();
  shown_.earlierEnabled = model.earlierEnabled();
  shown_.earlierTitle = qt(model.earlierTitle(language()));
  shown_.loading = model.loading();
  shown_.failed = model.failed();
  shown_.loaded = model.loaded();
  // Built only while a performance run observes: no other launch reads it.
  shown_.performanceContents =
      QmlPerformanceObservation::current() ? qt(writeJSON(model.performanceContents())) : QString();
}

QVariant NativeHomePageState::performanceContents() const {
  return QJsonDocument::fromJson(shown_.performanceContents.toUtf8()).toVariant();
}

QVariantList NativeHomePageState::announcedValues() const {
  return {shown_.visible,         shown_.showsBubble,     shown_.bubbleText,      shown_.avatarSource,
          shown_.userAway,        shown_.showsLoadingRow, shown_.showsFailureRow, shown_.analysisNotice,
          shown_.showsEmptyState, shown_.emptyState,      shown_.showsEarlier,    shown_.earlierEnabled,
          shown_.earlierTitle,    shown_.loading,         shown_.failed,          shown_.loaded,
          shown_.performanceContents};
}

void NativeHomePageState::retry() {
  if (model_) model_->retry();
}
void NativeHomePageState::loadEarlier() {
  if (model_) model_->loadEarlier();
}
void NativeHomePageState::reply() {
  if (model_) model_->reply();
}
void NativeHomePageState::enableRecording() {
  if (model_) model_->enableRecording();
}

void NativeHomePageState::open(const QString& dayKey, int matterIndex, const QString& cardID) {
  if (!model_) return;
  NativeMatterDayTarget target;
  if (matterIndex >= 0) target.matterIndex = static_cast<std::size_t>(matterIndex);
  target.cardID = cardID.toStdString();
  model_->open(dayKey.toStdString(), target);
}

QString NativeHomePageState::doneToggleValue(bool expanded) const {
  return qt(nativeMatterDayDoneToggleValue(expanded, language()));
}

QFont NativeHomePageState::semibold(QFont font) {
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace kw
