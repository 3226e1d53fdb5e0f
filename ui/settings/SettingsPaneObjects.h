#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

class NativeAboutModel;
class NativeCaptureTroubleshootingModel;
class NativeDataExportModel;
class NativeGeneralPaneModel;
class NativePermissionsModel;
class NativeSettingsViewModel;
class QmlSettingsModel;

// What a pane with models of its own shares: the settings window's model
// the QML hands it as `host`, the pane's models made once the host is set
// and the object complete (the pane is then on screen) and dropped with the
// object (the pane went, and its appearance tasks end with it), and what
// the pane shows as one map, `view`, rebuilt in the interface language one
// turn after any change and announced only when it changed.
class QmlSettingsPaneState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ANONYMOUS
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY hostChanged)
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)

 public:
  explicit QmlSettingsPaneState(QObject* parent = nullptr);
  ~QmlSettingsPaneState() override;

  QObject* host() const;
  void setHost(QObject* host);
  const QVariantMap& view() const { return view_; }

  void classBegin() override {}
  void componentComplete() override;

  // Rebuilds the map now (tests and the gallery skip the turn).
  Q_INVOKABLE void refresh() { announce(); }

 Q_SIGNALS:
  void hostChanged();
  void changed();

 protected:
  QmlSettingsModel& settings() const;
  NativeSettingsViewModel& model() const;
  bool started() const { return started_; }
  virtual void start() = 0;
  // The pane came on screen (the window shown with it) or went off it.
  virtual void appear() = 0;
  virtual void disappear() = 0;
  bool onScreen() const { return onScreen_; }
  virtual QVariantMap build() const = 0;
  void scheduleChanged();
  void announce();

 private:
  void tryStart();
  void followWindow();

  QPointer<QmlSettingsModel> host_;
  bool onScreen_ = false;
  bool complete_ = false;
  bool started_ = false;
  bool posted_ = false;
  QVariantMap view_;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
};

// The general pane: language, startup, permissions, data, the advanced
// section with capture troubleshooting, and the move-in row. The
// permissions are read again whenever the application becomes active or
// any of its windows takes the focus, the capture health whenever the
// application becomes active.
class NativeGeneralPaneState : public QmlSettingsPaneState {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeGeneralPaneState(QObject* parent = nullptr);
  ~NativeGeneralPaneState() override;

  Q_INVOKABLE void setLanguage(const QString& value);
  Q_INVOKABLE void setLaunchAtLogin(bool enabled);
  Q_INVOKABLE void openLoginItems();
  Q_INVOKABLE void openLogs();
  Q_INVOKABLE void reviewOnboarding();
  Q_INVOKABLE void exportData();
  Q_INVOKABLE void openDataFolder();
  Q_INVOKABLE void retryCapture();

 protected:
  void start() override;
  void appear() override;
  void disappear() override;
  QVariantMap build() const override;

 private:
  std::unique_ptr<NativeGeneralPaneModel> general_;
  std::unique_ptr<NativePermissionsModel> permissions_;
  std::unique_ptr<NativeDataExportModel> data_;
  std::unique_ptr<NativeCaptureTroubleshootingModel> capture_;
  QMetaObject::Connection activation_;
  QMetaObject::Connection focus_;
};

// The about pane with its update section: the version line, the update
// state and buttons, and the developer sections.
class NativeAboutPaneState : public QmlSettingsPaneState {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeAboutPaneState(QObject* parent = nullptr);
  ~NativeAboutPaneState() override;

  Q_INVOKABLE void tap();
  Q_INVOKABLE void lock();
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void installUpdate();
  Q_INVOKABLE void openSheet(const QString& sheet);

 protected:
  void start() override;
  void appear() override;
  void disappear() override;
  QVariantMap build() const override;

 private:
  std::unique_ptr<NativeAboutModel> about_;
};

}  // namespace kw
