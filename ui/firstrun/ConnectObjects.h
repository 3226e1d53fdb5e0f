#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>

#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

class Executor;
class NativeConnectionStore;
class NativeBackendConnectionModel;
class NativeOfficialSignInState;

// What the connect step and the connection page share: the store's
// connection side and the main executor, the device name a new form starts
// with, and one `changed` signal after any change of the store's connection
// state or of the interface language (once per turn of the executor, after
// the change is made). The QML finds it as the context property
// "connectHost". Main thread only; the store and the executor outlive it.
class QmlConnectHost final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString language READ language NOTIFY changed)

 public:
  // `deviceLabel`: the device-name field's first value (nativeDeviceLabel()).
  QmlConnectHost(NativeConnectionStore& store, Executor& main, std::string deviceLabel, QObject* parent = nullptr);
  ~QmlConnectHost() override;

  NativeConnectionStore& store() const { return store_; }
  Executor& executor() const { return main_; }
  const std::string& deviceLabel() const { return deviceLabel_; }
  QString language() const;
  Q_INVOKABLE QString text(const QString& key) const;

 Q_SIGNALS:
  void changed();

 private:
  void scheduleChanged();

  NativeConnectionStore& store_;
  Executor& main_;
  const std::string deviceLabel_;
  bool posted_ = false;
  ObserverSubscription storeSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

// The view that binds the profile to a backend, over
// NativeBackendConnectionModel: the first run's connect step (`firstRun`,
// read once when the component is complete) or the connection page. On
// screen from completion until the object goes; every value is the model's,
// read anew on each change. Empty strings stand for absent texts.
class NativeBackendConnectionState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
  Q_PROPERTY(bool firstRun MEMBER firstRun_ NOTIFY changed)

  // The form as typed.
  Q_PROPERTY(QString invitation READ invitation NOTIFY changed)
  Q_PROPERTY(QString endpoint READ endpoint NOTIFY changed)
  Q_PROPERTY(QString challengeId READ challengeId NOTIFY changed)
  Q_PROPERTY(QString code READ code NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(bool wantsImport READ wantsImport NOTIFY changed)
  Q_PROPERTY(bool confirmingImport READ confirmingImport NOTIFY changed)
  Q_PROPERTY(bool confirmingFreshStart READ confirmingFreshStart NOTIFY changed)
  Q_PROPERTY(bool confirmingAbort READ confirmingAbort NOTIFY changed)

  // The pairing form.
  Q_PROPERTY(bool invitationInvalid READ invitationInvalid NOTIFY changed)
  Q_PROPERTY(QString targetLine READ targetLine NOTIFY changed)
  Q_PROPERTY(QString rejectionLine READ rejectionLine NOTIFY changed)
  Q_PROPERTY(bool canPair READ canPair NOTIFY changed)
  Q_PROPERTY(bool pairingBusy READ pairingBusy NOTIFY changed)

  // The first run: "profile", "officialSignIn" or "pairing".
  Q_PROPERTY(QString page READ page NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool offersImportRequest READ offersImportRequest NOTIFY changed)
  Q_PROPERTY(QStringList pairingSpeech READ pairingSpeech NOTIFY changed)
  Q_PROPERTY(bool showsApproval READ showsApproval NOTIFY changed)
  Q_PROPERTY(bool requestEnabled READ requestEnabled NOTIFY changed)
  Q_PROPERTY(bool requestShowsProgress READ requestShowsProgress NOTIFY changed)
  Q_PROPERTY(bool approvalButtonsEnabled READ approvalButtonsEnabled NOTIFY changed)
  Q_PROPERTY(bool showsLegacyLink READ showsLegacyLink NOTIFY changed)
  Q_PROPERTY(bool legacyLinkEnabled READ legacyLinkEnabled NOTIFY changed)

  // The profile step; actions: "resumeAndAbort", "legacyChoice" or "importButton".
  Q_PROPERTY(QString profilePose READ profilePose NOTIFY changed)
  Q_PROPERTY(QStringList profileSpeech READ profileSpeech NOTIFY changed)
  Q_PROPERTY(bool profileBusy READ profileBusy NOTIFY changed)
  Q_PROPERTY(QString profileActions READ profileActions NOTIFY changed)
  Q_PROPERTY(bool freshStartEnabled READ freshStartEnabled NOTIFY changed)
  Q_PROPERTY(bool freshStartShowsProgress READ freshStartShowsProgress NOTIFY changed)
  Q_PROPERTY(bool importEnabled READ importEnabled NOTIFY changed)
  Q_PROPERTY(bool importShowsProgress READ importShowsProgress NOTIFY changed)
  Q_PROPERTY(bool resumeEnabled READ resumeEnabled NOTIFY changed)

  // The pending import, on the profile step's card and the connection page.
  Q_PROPERTY(bool showsPendingImport READ showsPendingImport NOTIFY changed)
  Q_PROPERTY(QString pendingImportLine READ pendingImportLine NOTIFY changed)
  Q_PROPERTY(QString pendingMigrationId READ pendingMigrationId NOTIFY changed)

  // The connection page: "restoring", "keychain", "migration",
  // "officialSignIn" or "selfHosted"; the loading row's text, empty without one.
  Q_PROPERTY(QString section READ section NOTIFY changed)
  Q_PROPERTY(QString loadingLine READ loadingLine NOTIFY changed)
  Q_PROPERTY(bool pageRequestEnabled READ pageRequestEnabled NOTIFY changed)
  // The hosted sign-in card's object, made with the model.
  Q_PROPERTY(QObject* signIn READ signIn NOTIFY changed)

 public:
  explicit NativeBackendConnectionState(QObject* parent = nullptr);
  ~NativeBackendConnectionState() override;

  QObject* host() const;
  void setHost(QObject* host);

  QString invitation() const;
  QString endpoint() const;
  QString challengeId() const;
  QString code() const;
  QString label() const;
  bool wantsImport() const;
  bool confirmingImport() const;
  bool confirmingFreshStart() const;
  bool confirmingAbort() const;
  bool invitationInvalid() const;
  QString targetLine() const;
  QString rejectionLine() const;
  bool canPair() const;
  bool pairingBusy() const;
  QString page() const;
  bool hasError() const;
  QString errorLine() const;
  bool offersImportRequest() const;
  QStringList pairingSpeech() const;
  bool showsApproval() const;
  bool requestEnabled() const;
  bool requestShowsProgress() const;
  bool approvalButtonsEnabled() const;
  bool showsLegacyLink() const;
  bool legacyLinkEnabled() const;
  QString profilePose() const;
  QStringList profileSpeech() const;
  bool profileBusy() const;
  QString profileActions() const;
  bool freshStartEnabled() const;
  bool freshStartShowsProgress() const;
  bool importEnabled() const;
  bool importShowsProgress() const;
  bool resumeEnabled() const;
  bool showsPendingImport() const;
  QString pendingImportLine() const;
  QString pendingMigrationId() const;
  QString section() const;
  QString loadingLine() const;
  bool pageRequestEnabled() const;
  QObject* signIn() const;

  Q_INVOKABLE void setInvitation(const QString& text);
  Q_INVOKABLE void setEndpoint(const QString& text);
  Q_INVOKABLE void setChallengeId(const QString& text);
  Q_INVOKABLE void setCode(const QString& text);
  Q_INVOKABLE void setLabel(const QString& text);
  Q_INVOKABLE void toggleWantsImport();
  // The dialogs closing without their button.
  Q_INVOKABLE void setConfirmingImport(bool value);
  Q_INVOKABLE void setConfirmingFreshStart(bool value);
  Q_INVOKABLE void setConfirmingAbort(bool value);
  Q_INVOKABLE void pressContinue();
  Q_INVOKABLE void pressCancelPairing();
  Q_INVOKABLE void pressImport();
  Q_INVOKABLE void pressRetry();
  Q_INVOKABLE void pressResume();
  Q_INVOKABLE void confirmImport();
  Q_INVOKABLE void confirmFreshStart();
  Q_INVOKABLE void confirmAbort();
  // "第一次见面" and "请求中止迁移" only ask: their dialogs confirm.
  Q_INVOKABLE void pressFreshStart() { setConfirmingFreshStart(true); }
  Q_INVOKABLE void pressAbort() { setConfirmingAbort(true); }

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 private:
  void start();
  void scheduleChanged();
  // The sign-in card offers the legacy choice as this model has it.
  void syncSignIn();

  QPointer<QmlConnectHost> host_;
  bool firstRun_ = false;
  bool complete_ = false;
  std::unique_ptr<NativeBackendConnectionModel> model_;
  NativeOfficialSignInState* signIn_ = nullptr;
  QMetaObject::Connection hostChanged_;
  ObserverSubscription modelSubscription_;
  bool posted_ = false;
  Liveness liveness_;
};

}  // namespace kw
