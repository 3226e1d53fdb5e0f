#include "ui/workbench/WorkbenchObjects.h"

#include <QVariantMap>

#include "support/async/Executor.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"

namespace kw {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QString contentName(WorkbenchContent content) {
  switch (content) {
    case WorkbenchContent::firstRunMeeting:
      return QStringLiteral("firstRunMeeting");
    case WorkbenchContent::firstRunConnection:
      return QStringLiteral("firstRunConnection");
    case WorkbenchContent::importOccupation:
      return QStringLiteral("importOccupation");
    case WorkbenchContent::onboarding:
      return QStringLiteral("onboarding");
    case WorkbenchContent::shell:
      return QStringLiteral("shell");
    case WorkbenchContent::connecting:
      return QStringLiteral("connecting");
  }
  return QStringLiteral("connecting");
}

QString actionName(WorkbenchRecordingLine::Action action) {
  switch (action) {
    case WorkbenchRecordingLine::Action::retryCheck:
      return QStringLiteral("retryCheck");
    case WorkbenchRecordingLine::Action::showLogs:
      return QStringLiteral("showLogs");
    case WorkbenchRecordingLine::Action::restart:
      return QStringLiteral("restart");
    case WorkbenchRecordingLine::Action::continueSetup:
      return QStringLiteral("continueSetup");
  }
  return {};
}

}  // namespace

QmlWorkbench::QmlWorkbench(NativeWorkbenchStore& store, NativeLanguage& language, Executor& main, QObject* parent)
    : QObject(parent),
      store_(store),
      language_(language),
      main_(main),
      root_(store, language, main),
      shell_(store),
      navigationAnnouncer_(store.workbenchNavigation(), main, [this] { Q_EMIT changed(); }) {
  banners_ = root_.banners();
  recording_ = root_.recordingLine();
  rootSubscription_ = root_.onChange([this] {
    banners_ = root_.banners();
    recording_ = root_.recordingLine();
    Q_EMIT changed();
  });
}

QmlWorkbench::~QmlWorkbench() = default;

QString QmlWorkbench::content() const { return contentName(root_.content()); }
QString QmlWorkbench::profileImportNotice() const {
  const auto& notice = root_.profileImportNotice();
  return notice ? q(L(*notice)) : QString();
}
QString QmlWorkbench::language() const { return q(language_.identifier()); }

bool QmlWorkbench::startupVisible() const { return banners_.startup.has_value(); }
bool QmlWorkbench::startupActivity() const { return banners_.startup && banners_.startup->showsActivity; }
QString QmlWorkbench::startupPhase() const { return banners_.startup ? q(L(banners_.startup->phase)) : QString(); }
bool QmlWorkbench::startupFilesVisible() const { return banners_.startup && banners_.startup->files.has_value(); }
double QmlWorkbench::startupFilesCompleted() const {
  return startupFilesVisible() ? banners_.startup->files->completed : 0;
}
double QmlWorkbench::startupFilesTotal() const { return startupFilesVisible() ? banners_.startup->files->total : 0; }
QString QmlWorkbench::startupFilesText() const {
  return startupFilesVisible() ? q(workbenchFilesText(*banners_.startup->files, language_.identifier())) : QString();
}
bool QmlWorkbench::startupRetryEnabled() const { return banners_.startup && banners_.startup->retryEnabled; }
bool QmlWorkbench::startupShowsLogs() const { return banners_.startup && banners_.startup->showsLogs; }

bool QmlWorkbench::errorVisible() const { return banners_.error.has_value(); }
QString QmlWorkbench::errorHint() const { return banners_.error ? q(L(banners_.error->hint)) : QString(); }
bool QmlWorkbench::errorRetryEnabled() const { return banners_.error && banners_.error->retryEnabled; }
bool QmlWorkbench::attentionVisible() const { return banners_.attention; }

bool QmlWorkbench::recordingVisible() const { return recording_.has_value(); }
QString QmlWorkbench::recordingMessage() const { return recording_ ? q(L(recording_->message)) : QString(); }
bool QmlWorkbench::recordingOffersScreenRecording() const { return recording_ && recording_->offersScreenRecording; }
QStringList QmlWorkbench::recordingActions() const {
  QStringList result;
  if (recording_) {
    for (auto action : recording_->actions) result << actionName(action);
  }
  return result;
}

QVariantList QmlWorkbench::tabs() const {
  QVariantList result;
  for (const WorkbenchTabButton& button : shell_.tabs()) {
    QVariantMap entry;
    entry.insert(QStringLiteral("tab"), q(std::string(rawValue(button.tab))));
    entry.insert(QStringLiteral("title"), q(L(button.title)));
    entry.insert(QStringLiteral("identifier"), q(button.identifier));
    entry.insert(QStringLiteral("selected"), button.selected);
    result << entry;
  }
  return result;
}
bool QmlWorkbench::tabsEnabled() const { return shell_.tabsEnabled(); }
QString QmlWorkbench::selectedTab() const { return q(std::string(rawValue(shell_.selected()))); }
// From the root model's reading, taken once per change of the store: a
// property read does not copy the store's state again.
QString QmlWorkbench::badge() const {
  const auto count = workbenchAttentionBadge(root_.state().snapshot);
  return count ? QString::number(*count) : QString();
}
QString QmlWorkbench::gearAccessibilityValue() const {
  return q(workbenchGearAccessibilityValue(root_.state().snapshot, language_.identifier()));
}

void QmlWorkbench::shown() { root_.shown(); }
void QmlWorkbench::shellShown() { shell_.shown(); }
QString QmlWorkbench::text(const QString& key) const { return q(L(key.toStdString())); }

void QmlWorkbench::select(const QString& tab) {
  const auto parsed = nativeWorkbenchTab(tab.toStdString());
  if (!parsed) return;
  shell_.select(*parsed);
  // The click's own turn shows the page.
  navigationAnnouncer_.announcePending();
}
void QmlWorkbench::openReview() { shell_.openReview(); }
void QmlWorkbench::openSettings() { shell_.openSettings(); }
void QmlWorkbench::retry() { root_.retry(); }
void QmlWorkbench::showLogs() { root_.showLogs(); }
void QmlWorkbench::dismissError() { root_.dismissError(); }
void QmlWorkbench::approveAttention() { root_.approveAttention(); }
void QmlWorkbench::postponeAttention() { root_.postponeAttention(); }
void QmlWorkbench::setUpScreenRecording() { root_.setUpScreenRecording(); }
void QmlWorkbench::retryRecordingCheck() { root_.retryRecordingCheck(); }
void QmlWorkbench::restartApp() { root_.restartApp(); }
void QmlWorkbench::continueSetup() { root_.continueSetup(); }
void QmlWorkbench::closeOnboarding() { root_.closeOnboarding(); }
void QmlWorkbench::closeImportOccupation() { root_.closeImportOccupation(); }
void QmlWorkbench::closeDetail() {
  NativeWorkbenchNavigation& navigation = store_.workbenchNavigation();
  if (!navigation.detailBusy().get()) navigation.setDetailPath({});
}

}  // namespace kw
