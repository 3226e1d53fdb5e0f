#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

class Executor;
class NativeConnectionStore;
class NativeOfficialSignInModel;

// The sign-in card's values and actions over NativeOfficialSignInModel, for
// NativeOfficialSignInCard.qml. The page that hosts the card makes it with
// the store and the shape, keeps its import link current, and hands it to
// the card, which reports when it comes on screen and leaves. `changed` is
// sent once per turn of the executor after any change of the card, the
// store or the interface language, once the change is made. Main thread
// only; the store and the executor outlive it.
class NativeOfficialSignInState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool firstRun READ firstRun CONSTANT)
  Q_PROPERTY(QString language READ language NOTIFY changed)
  Q_PROPERTY(bool steamForm READ steamForm NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(QString otp READ otp NOTIFY changed)
  Q_PROPERTY(bool showsCode READ showsCode NOTIFY changed)
  // The first-run shape.
  Q_PROPERTY(QStringList speech READ speech NOTIFY changed)
  Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
  Q_PROPERTY(bool primaryShowsProgress READ primaryShowsProgress NOTIFY changed)
  Q_PROPERTY(bool showsLegacyLink READ showsLegacyLink NOTIFY changed)
  Q_PROPERTY(bool wantsImport READ wantsImport NOTIFY changed)
  // The plain shape.
  Q_PROPERTY(QString signedInText READ signedInText NOTIFY changed)
  Q_PROPERTY(bool connectEnabled READ connectEnabled NOTIFY changed)
  Q_PROPERTY(bool plainButtonEnabled READ plainButtonEnabled NOTIFY changed)
  Q_PROPERTY(bool plainButtonProminent READ plainButtonProminent NOTIFY changed)

 public:
  NativeOfficialSignInState(NativeConnectionStore& store, Executor& main, bool firstRun, QObject* parent = nullptr);
  ~NativeOfficialSignInState() override;

  NativeOfficialSignInModel& model() const { return *model_; }
  // The connect step's import choice and the legacy link's action (empty:
  // no link).
  void setImportLink(bool wantsImport, std::function<void()> requestImport);

  bool firstRun() const;
  QString language() const;
  bool steamForm() const;
  bool signedIn() const;
  bool busy() const;
  QString title() const;
  QString email() const;
  QString otp() const;
  bool showsCode() const;
  QStringList speech() const;
  bool hasCard() const;
  bool hasError() const;
  QString errorLine() const;
  bool primaryEnabled() const;
  bool primaryShowsProgress() const;
  bool showsLegacyLink() const;
  bool wantsImport() const;
  QString signedInText() const;
  bool connectEnabled() const;
  bool plainButtonEnabled() const;
  bool plainButtonProminent() const;

  // A catalog text in the interface language.
  Q_INVOKABLE QString text(const QString& key) const;
  // Typed text goes to the model as it stands.
  Q_INVOKABLE void setEmail(const QString& typed);
  Q_INVOKABLE void setOtp(const QString& typed);
  // The card came on screen / left it.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
  // The primary button, the frame's retry, the plain shape's button, and
  // Enter in a field.
  Q_INVOKABLE void pressSubmit();
  // The plain shape's "连接官方 Cloud".
  Q_INVOKABLE void pressConnect();
  // The legacy link.
  Q_INVOKABLE void requestImport();

 Q_SIGNALS:
  void changed();

 private:
  void scheduleChanged();

  Executor& main_;
  std::unique_ptr<NativeOfficialSignInModel> model_;
  std::function<void()> requestImport_;
  bool posted_ = false;
  ObserverSubscription storeSubscription_;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

}  // namespace kw
