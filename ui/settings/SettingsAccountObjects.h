#pragma once

#include <QtQml/qqmlregistration.h>
#include <memory>

#include "ui/settings/SettingsRoutingObjects.h"

namespace kw {

class NativeAISettingsModel;
class NativeAccountSectionModel;
class NativeModelConnectionSheetModel;

// The account and devices pane's AI rows: `state` holds "showsAccount",
// "showsAI", "showsPending", "sourceFixed", "pickerEnabled", "selection"
// ("byok", "local", or empty for none), "below" ("nothing", "connection",
// "administered"), "provider", "model" and "serviceAddress" (empty: no
// row). The pane reports when it comes on screen and leaves.
class NativeAISettings : public QmlSettingsSection {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeAISettings(QObject* parent = nullptr);
  ~NativeAISettings() override;

  NativeAISettingsModel* model() const { return model_.get(); }

  Q_INVOKABLE void chooseSource(const QString& source);
  Q_INVOKABLE void openConnection();
  Q_INVOKABLE void openRoutes();
  Q_INVOKABLE void setAppeared(bool appeared);

 protected:
  void start(NativeSettingsViewModel& window) override;
  QVariantMap read() const override;

 private:
  std::unique_ptr<NativeAISettingsModel> model_;
  bool appeared_ = false;
  ObserverSubscription windowSubscription_;
};

// The hosted account's section: `state` holds "items", "identity",
// "lastError", "supportID", "confirmLogout", "confirmDeletion",
// "deletionBusy", "deletionSucceeded" and "deletionError" (in the
// interface language; empty: none). A new object is a new section.
class NativeAccountSection : public QmlSettingsSection {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeAccountSection(QObject* parent = nullptr);
  ~NativeAccountSection() override;

  NativeAccountSectionModel* model() const { return model_.get(); }

  Q_INVOKABLE void requestLogout();
  Q_INVOKABLE void requestDeletion();
  Q_INVOKABLE void dismissDialogs();
  Q_INVOKABLE void confirmLogout();
  Q_INVOKABLE void confirmDeletion();
  // Replaces the clipboard's text with the user id, read now.
  Q_INVOKABLE void copySupportID();

 protected:
  void start(NativeSettingsViewModel& window) override;
  QVariantMap read() const override;

 private:
  std::unique_ptr<NativeAccountSectionModel> model_;
};

// The provider connection sheet over the window's draft: `state` holds
// "options" ([{value, label}]), "provider", "model", "baseURL", "hasKey",
// "saving", "saveEnabled", "confirming", "pending", "keyPrompt",
// "confirmMessage" and "error" (empty: none). The key itself is never part
// of the state: the field hands each edit in and is emptied when the draft's
// key is. Made while the credentials sheet shows; the draft ends with it.
class NativeModelConnection : public QmlSettingsSection {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeModelConnection(QObject* parent = nullptr);
  ~NativeModelConnection() override;

  NativeModelConnectionSheetModel* model() const { return model_.get(); }

  Q_INVOKABLE void chooseProvider(const QString& provider);
  Q_INVOKABLE void setModel(const QString& model);
  Q_INVOKABLE void setBaseURL(const QString& baseURL);
  Q_INVOKABLE void setApiKey(const QString& key);
  Q_INVOKABLE void save();
  Q_INVOKABLE void resume();
  Q_INVOKABLE void cancelConfirmation();
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void cancel();

 protected:
  void start(NativeSettingsViewModel& window) override;
  QVariantMap read() const override;

 private:
  std::unique_ptr<NativeModelConnectionSheetModel> model_;
};

}  // namespace kw
