#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "ui/settings/SettingsPaneObjects.h"
#include "ui/settings/SettingsRoutingObjects.h"

namespace kw {

class NativeIntegrationSettingsModel;
class NativeWebhookConnectionModel;

// The general pane's integrations block: `view` holds the page, the root
// rows, the intake page's and the event push page's values, their texts in
// the interface language. Its status read runs while the pane is on screen.
class NativeIntegrationSettingsState : public QmlSettingsPaneState {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeIntegrationSettingsState(QObject* parent = nullptr);
  ~NativeIntegrationSettingsState() override;

  NativeIntegrationSettingsModel* integrations() const { return model_.get(); }

  Q_INVOKABLE void openPage(const QString& id);
  Q_INVOKABLE void back();
  Q_INVOKABLE void setIntakeEnabled(bool value);
  Q_INVOKABLE void setNotifyWaits(bool value);
  Q_INVOKABLE void chooseWorkspace();
  Q_INVOKABLE void confirmWorkspace();
  Q_INVOKABLE void workspaceAction(int index);
  Q_INVOKABLE void readInstructions();
  Q_INVOKABLE void repairHooks();
  Q_INVOKABLE void rotateToken();
  Q_INVOKABLE void setDetailLevel(const QString& value);
  Q_INVOKABLE void setScope(const QString& key, bool value);
  Q_INVOKABLE void setPushEnabled(bool value);
  Q_INVOKABLE void sendTest();
  // "编辑连接…": the window's webhook sheet.
  Q_INVOKABLE void openWebhook();

 protected:
  void start() override;
  void appear() override;
  void disappear() override;
  QVariantMap build() const override;

 private:
  std::unique_ptr<NativeIntegrationSettingsModel> model_;
};

// The webhook connection sheet's content: `state` holds the fields (never
// the typed secrets, only whether one is typed), the published flags and
// the sheet's own. A new one, loaded from the settings, each time the sheet
// is shown; the window hears whether it is saving, so that it cannot be
// closed meanwhile.
class NativeWebhookConnection : public QmlSettingsSection {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeWebhookConnection(QObject* parent = nullptr);
  ~NativeWebhookConnection() override;

  NativeWebhookConnectionModel* model() const { return model_.get(); }

  Q_INVOKABLE void setWebhookURL(const QString& value);
  Q_INVOKABLE void setHandling(const QString& value);
  Q_INVOKABLE void setPreset(const QString& value);
  Q_INVOKABLE void setOpenClawTarget(const QString& value);
  Q_INVOKABLE void setAgentID(const QString& value);
  Q_INVOKABLE void setChannel(const QString& value);
  Q_INVOKABLE void setRecipient(const QString& value);
  Q_INVOKABLE void setToken(const QString& value);
  Q_INVOKABLE void setSigningSecret(const QString& value);
  Q_INVOKABLE void save();
  Q_INVOKABLE void resume();
  Q_INVOKABLE void requestDelete(const QString& member);
  Q_INVOKABLE void cancelDelete();
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void close();

 protected:
  void start(NativeSettingsViewModel& window) override;
  QVariantMap read() const override;

 private:
  std::unique_ptr<NativeWebhookConnectionModel> model_;
  bool reportedSaving_ = false;
};

}  // namespace kw
