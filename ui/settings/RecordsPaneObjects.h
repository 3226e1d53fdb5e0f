#pragma once

#include <QQuickImageProvider>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "ui/settings/SettingsPaneObjects.h"

namespace kw {

class NativeCapturePrivacyModel;
class NativeLegacyProfileReplacementModel;
class SettingsRecordsPrivacyModel;

// The records and privacy pane with its three embedded sections: the
// excluded applications (the running applications read each time the pane
// comes on screen and whenever the desktop's client list changes while it
// is shown), the legacy profile replacement (its folder and question) and
// the calendar choice. `view` holds every row the pane shows in the
// interface language; the actions forward to the models of app/settings.
class NativeRecordsPaneState : public QmlSettingsPaneState {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeRecordsPaneState(QObject* parent = nullptr);
  ~NativeRecordsPaneState() override;

  Q_INVOKABLE void setRecording(bool on);
  Q_INVOKABLE void setAnalysis(bool on);
  Q_INVOKABLE void setArtifactMode(const QString& mode);
  Q_INVOKABLE void setRetention(double days);
  Q_INVOKABLE void setMusic(bool on);
  Q_INVOKABLE void setSamplingInterval(double seconds);
  Q_INVOKABLE void manageSharing();
  Q_INVOKABLE void changeAnalysisModel();
  Q_INVOKABLE void requestOnboarding();
  Q_INVOKABLE void openScreenPermission();
  // The add menu came on screen: the running applications are read again.
  Q_INVOKABLE void refreshRunning();
  Q_INVOKABLE void addApplication(const QString& id);
  Q_INVOKABLE void removeApplication(const QString& id);
  Q_INVOKABLE void chooseLegacyProfile();
  Q_INVOKABLE void replaceLegacyProfile();
  Q_INVOKABLE void cancelLegacyProfile();
  Q_INVOKABLE void setCalendarEnabled(bool on);
  Q_INVOKABLE void selectCalendar(const QString& id, bool included);

 protected:
  void start() override;
  void appear() override;
  void disappear() override;
  QVariantMap build() const override;

 private:
  void watchApplications(bool on);

  std::unique_ptr<SettingsRecordsPrivacyModel> records_;
  std::unique_ptr<NativeCapturePrivacyModel> privacy_;
  std::unique_ptr<NativeLegacyProfileReplacementModel> legacy_;
  std::function<void()> unwatch_;
};

// The icons of applications, "image://kelwick-app-icon/<icon>": a theme
// icon by name or an icon file by absolute path, as desktop entries give
// them; anything not found draws the generic application symbol.
class ApplicationIconProvider final : public QQuickImageProvider {
 public:
  ApplicationIconProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace kw
