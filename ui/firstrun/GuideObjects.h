#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "app/firstrun/NativePermissionGuideKind.h"
#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

class Executor;
class NativeAISharingConsentModel;
class NativeAISharingConsentStore;
class NativeCapabilitiesStore;
class NativeOptionalCapabilitiesModel;
class NativePermissionGuideStore;
class NativePermissionRecoveryModel;

// Announces a burst of changes once, a turn after the first: the models'
// and the store's signals come before their change is made.
class GuideChangeRelay {
 public:
  GuideChangeRelay(Executor& main, std::function<void()> changed) : main_(main), changed_(std::move(changed)) {}
  void schedule();

 private:
  Executor& main_;
  std::function<void()> changed_;
  bool posted_ = false;
  Liveness liveness_;
};

// The permission guide's values and actions over
// NativePermissionRecoveryModel, for NativePermissionRecoveryView.qml.
// `changed` is sent once per turn of the executor after any change of the
// guide or the interface language. Main thread only; the store and the
// executor outlive it.
class NativePermissionRecoveryState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString language READ language NOTIFY changed)
  Q_PROPERTY(QString kind READ kind CONSTANT)
  Q_PROPERTY(bool microphone READ microphone CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QStringList steps READ steps NOTIFY changed)
  Q_PROPERTY(bool checking READ checking NOTIFY changed)
  Q_PROPERTY(bool verified READ verified NOTIFY changed)
  Q_PROPERTY(bool showsRequest READ showsRequest NOTIFY changed)
  Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY changed)

 public:
  NativePermissionRecoveryState(NativePermissionGuideStore& store, Executor& main, NativePermissionGuideKind kind,
                                bool resumeRecording, std::function<void()> onClose, QObject* parent = nullptr);
  ~NativePermissionRecoveryState() override;

  NativePermissionRecoveryModel& model() const { return *model_; }

  QString language() const;
  QString kind() const;
  bool microphone() const;
  QString title() const;
  QString description() const;
  QStringList steps() const;
  bool checking() const;
  bool verified() const;
  bool showsRequest() const;
  bool actionsEnabled() const;
  QString status() const;
  QString closeLabel() const;

  Q_INVOKABLE QString text(const QString& key) const;
  Q_INVOKABLE void appear();
  Q_INVOKABLE void recheck();
  Q_INVOKABLE void request();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void close();

 Q_SIGNALS:
  void changed();

 private:
  std::unique_ptr<NativePermissionRecoveryModel> model_;
  GuideChangeRelay relay_;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
};

// The optional-capabilities page over NativeOptionalCapabilitiesModel, for
// NativeOptionalCapabilitiesView.qml: the rows, or the detail page of one
// capability. Main thread only; the store and the executor outlive it.
class NativeOptionalCapabilitiesState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString language READ language NOTIFY changed)
  // [{id, title, summary, state, divider}]
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // The detail page shows.
  Q_PROPERTY(bool showsDetail READ showsDetail NOTIFY changed)
  // {id, title, example, does, sees, off, showsEnable}; empty on the list.
  Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)

 public:
  NativeOptionalCapabilitiesState(NativeCapabilitiesStore& store, Executor& main, std::function<void()> onNavigate,
                                  QObject* parent = nullptr);
  ~NativeOptionalCapabilitiesState() override;

  NativeOptionalCapabilitiesModel& model() const { return *model_; }

  QString language() const;
  QVariantList rows() const;
  bool showsDetail() const;
  QVariantMap detail() const;

  Q_INVOKABLE QString text(const QString& key) const;
  Q_INVOKABLE void showDetail(const QString& id);
  Q_INVOKABLE void back();
  Q_INVOKABLE void pressRow(const QString& id);
  Q_INVOKABLE void pressEnable(const QString& id);

 Q_SIGNALS:
  void changed();

 private:
  std::unique_ptr<NativeOptionalCapabilitiesModel> model_;
  GuideChangeRelay relay_;
  ObserverSubscription storeSubscription_;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
};

// The AI-sharing card over NativeAISharingConsentModel, for
// NativeAISharingConsentView.qml. Main thread only; the store and the
// executor outlive it.
class NativeAISharingConsentState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString language READ language NOTIFY changed)
  Q_PROPERTY(bool given READ given NOTIFY changed)
  Q_PROPERTY(QString state READ state NOTIFY changed)
  Q_PROPERTY(bool showsExplanation READ showsExplanation NOTIFY changed)
  Q_PROPERTY(bool showsRoutes READ showsRoutes NOTIFY changed)
  // [{task, title, summary}]
  Q_PROPERTY(QVariantList routes READ routes NOTIFY changed)
  Q_PROPERTY(bool showsPrivacyLink READ showsPrivacyLink NOTIFY changed)
  Q_PROPERTY(QString privacyPolicyURL READ privacyPolicyURL CONSTANT)
  Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
  Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)

 public:
  NativeAISharingConsentState(NativeAISharingConsentStore& store, Executor& main, QObject* parent = nullptr);
  ~NativeAISharingConsentState() override;

  QString language() const;
  bool given() const;
  QString state() const;
  bool showsExplanation() const;
  bool showsRoutes() const;
  QVariantList routes() const;
  bool showsPrivacyLink() const;
  QString privacyPolicyURL() const;
  QString buttonTitle() const;
  bool buttonEnabled() const;

  Q_INVOKABLE QString text(const QString& key) const;
  Q_INVOKABLE void appear();
  Q_INVOKABLE void press();

 Q_SIGNALS:
  void changed();

 private:
  std::unique_ptr<NativeAISharingConsentModel> model_;
  GuideChangeRelay relay_;
  ObserverSubscription storeSubscription_;
  ObserverSubscription languageSubscription_;
};

}  // namespace kw
