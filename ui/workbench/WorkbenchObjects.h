#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "app/workbench/NativeWorkbenchShellModel.h"
#include "app/workbench/WorkbenchNavigationAnnouncer.h"
#include "app/workbench/WorkbenchRootModel.h"
#include "support/base/ObserverList.h"

namespace kw {

class Executor;
class NativeLanguage;
class NativeWorkbenchStore;

// The workbench window's models as the QML sees them: what the root, the
// banners, the recording line and the top bar show, in the interface
// language, and their actions. Every value is read from the models; a
// change of the store, the navigation or the language is announced once by
// `changed`, after the models have read the store again. Main thread only.
class QmlWorkbench final : public QObject {
  Q_OBJECT
  // "firstRunMeeting", "firstRunConnection", "importOccupation",
  // "onboarding", "shell" or "connecting".
  Q_PROPERTY(QString content READ content NOTIFY changed)
  Q_PROPERTY(QString profileImportNotice READ profileImportNotice NOTIFY changed)
  Q_PROPERTY(QString language READ language NOTIFY changed)

  // The start-up banner.
  Q_PROPERTY(bool startupVisible READ startupVisible NOTIFY changed)
  Q_PROPERTY(bool startupActivity READ startupActivity NOTIFY changed)
  Q_PROPERTY(QString startupPhase READ startupPhase NOTIFY changed)
  Q_PROPERTY(bool startupFilesVisible READ startupFilesVisible NOTIFY changed)
  Q_PROPERTY(double startupFilesCompleted READ startupFilesCompleted NOTIFY changed)
  Q_PROPERTY(double startupFilesTotal READ startupFilesTotal NOTIFY changed)
  Q_PROPERTY(QString startupFilesText READ startupFilesText NOTIFY changed)
  Q_PROPERTY(bool startupRetryEnabled READ startupRetryEnabled NOTIFY changed)
  Q_PROPERTY(bool startupShowsLogs READ startupShowsLogs NOTIFY changed)
  // The error banner.
  Q_PROPERTY(bool errorVisible READ errorVisible NOTIFY changed)
  Q_PROPERTY(QString errorHint READ errorHint NOTIFY changed)
  Q_PROPERTY(bool errorRetryEnabled READ errorRetryEnabled NOTIFY changed)
  // The proactive banner.
  Q_PROPERTY(bool attentionVisible READ attentionVisible NOTIFY changed)
  // The recording line; `recordingActions` holds "retryCheck", "showLogs",
  // "restart" and "continueSetup" in the order of the trailing row.
  Q_PROPERTY(bool recordingVisible READ recordingVisible NOTIFY changed)
  Q_PROPERTY(QString recordingMessage READ recordingMessage NOTIFY changed)
  Q_PROPERTY(bool recordingOffersScreenRecording READ recordingOffersScreenRecording NOTIFY changed)
  Q_PROPERTY(QStringList recordingActions READ recordingActions NOTIFY changed)
  // The top bar: tabs as {tab, title, identifier, selected}.
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(bool tabsEnabled READ tabsEnabled NOTIFY changed)
  Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY changed)
  Q_PROPERTY(QString badge READ badge NOTIFY changed)
  Q_PROPERTY(QString gearAccessibilityValue READ gearAccessibilityValue NOTIFY changed)

 public:
  QmlWorkbench(NativeWorkbenchStore& store, NativeLanguage& language, Executor& main, QObject* parent = nullptr);
  ~QmlWorkbench() override;

  NativeWorkbenchStore& store() const { return store_; }
  Executor& executor() const { return main_; }
  WorkbenchRootModel& root() { return root_; }
  NativeWorkbenchTab selected() const { return shell_.selected(); }

  QString content() const;
  QString profileImportNotice() const;
  QString language() const;
  bool startupVisible() const;
  bool startupActivity() const;
  QString startupPhase() const;
  bool startupFilesVisible() const;
  double startupFilesCompleted() const;
  double startupFilesTotal() const;
  QString startupFilesText() const;
  bool startupRetryEnabled() const;
  bool startupShowsLogs() const;
  bool errorVisible() const;
  QString errorHint() const;
  bool errorRetryEnabled() const;
  bool attentionVisible() const;
  bool recordingVisible() const;
  QString recordingMessage() const;
  bool recordingOffersScreenRecording() const;
  QStringList recordingActions() const;
  QVariantList tabs() const;
  bool tabsEnabled() const;
  QString selectedTab() const;
  QString badge() const;
  QString gearAccessibilityValue() const;

  // The root came on screen; the shell came on screen.
  Q_INVOKABLE void shown();
  Q_INVOKABLE void shellShown();
  // A catalog text in the interface language.
  Q_INVOKABLE QString text(const QString& key) const;

  Q_INVOKABLE void select(const QString& tab);
  Q_INVOKABLE void openReview();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void showLogs();
  Q_INVOKABLE void dismissError();
  Q_INVOKABLE void approveAttention();
  Q_INVOKABLE void postponeAttention();
  Q_INVOKABLE void setUpScreenRecording();
  Q_INVOKABLE void retryRecordingCheck();
  Q_INVOKABLE void restartApp();
  Q_INVOKABLE void continueSetup();
  Q_INVOKABLE void closeOnboarding();
  Q_INVOKABLE void closeImportOccupation();
  // Closes the whole detail stack, unless a detail page is busy.
  Q_INVOKABLE void closeDetail();

 Q_SIGNALS:
  void changed();

 private:
  NativeWorkbenchStore& store_;
  NativeLanguage& language_;
  Executor& main_;
  WorkbenchRootModel root_;
  NativeWorkbenchShellModel shell_;
  WorkbenchStatusBanners banners_;
  std::optional<WorkbenchRecordingLine> recording_;
  ObserverSubscription rootSubscription_;
  WorkbenchNavigationAnnouncer navigationAnnouncer_;
};

}  // namespace kw
