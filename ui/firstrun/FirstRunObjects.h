#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

class Executor;
class NativeFirstRunStore;
class NativeFirstRunFrameModel;
class NativeMeetingModel;
class NativeOnboardingPageModel;

// What the first-run pages share: the store and the main executor their
// models run on, and one `changed` signal after any change of the store or
// of the interface language (announced once per turn of the executor, after
// the change is made). The QML finds it as the context property
// "firstRunHost". Main thread only; the store and the executor outlive it.
class QmlFirstRunHost final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString language READ language NOTIFY changed)

 public:
  QmlFirstRunHost(NativeFirstRunStore& store, Executor& main, QObject* parent = nullptr);
  ~QmlFirstRunHost() override;

  NativeFirstRunStore& store() const { return store_; }
  Executor& executor() const { return main_; }
  QString language() const;
  // A catalog text in the interface language.
  Q_INVOKABLE QString text(const QString& key) const;
  // The interface's font at a size of the first-run pages (which use sizes
  // outside the type roles), in the families the design system draws the
  // interface language with.
  Q_INVOKABLE QFont font(qreal size, bool bold = false) const;

 Q_SIGNALS:
  void changed();

 private:
  void scheduleChanged();

  NativeFirstRunStore& store_;
  Executor& main_;
  bool posted_ = false;
  ObserverSubscription storeSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

// The frame's values for one page: the progress dots, the language choice,
// the bubble, and the character's sprite at the page's width; and what the
// frame does beside drawing (analytics of the shown step, the welcome
// task), through NativeFirstRunFrameModel. The step opens when the
// component is complete and closes when the object goes.
class NativeFirstRunFrameState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
  // A pose's raw value ("meeting", "about", ...).
  Q_PROPERTY(QString pose READ pose WRITE setPose NOTIFY changed)
  Q_PROPERTY(qreal pageWidth READ pageWidth WRITE setPageWidth NOTIFY changed)
  // "done", "current" or "empty", for dots 0 to 4.
  Q_PROPERTY(QStringList dots READ dots NOTIFY changed)
  Q_PROPERTY(bool languageChoice READ languageChoice NOTIFY changed)
  // {identifier, label, selected} in the order offered.
  Q_PROPERTY(QVariantList languages READ languages NOTIFY changed)
  Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
  Q_PROPERTY(qreal lineFontSize READ lineFontSize NOTIFY changed)
  Q_PROPERTY(qreal trailingPadding READ trailingPadding NOTIFY changed)
  Q_PROPERTY(qreal headSize READ headSize NOTIFY changed)
  // The trimmed sprite through the "firstrun" image provider; empty when
  // the file is missing or unreadable.
  Q_PROPERTY(QString spriteSource READ spriteSource NOTIFY changed)
  Q_PROPERTY(qreal spriteWidth READ spriteWidth NOTIFY changed)
  Q_PROPERTY(qreal spriteHeight READ spriteHeight NOTIFY changed)
  Q_PROPERTY(qreal spriteShift READ spriteShift NOTIFY changed)
  Q_PROPERTY(qreal shadowWidth READ shadowWidth NOTIFY changed)
  Q_PROPERTY(qreal shadowRadius READ shadowRadius NOTIFY changed)

 public:
  explicit NativeFirstRunFrameState(QObject* parent = nullptr);
  ~NativeFirstRunFrameState() override;

  QObject* host() const;
  void setHost(QObject* host);
  QString pose() const { return pose_; }
  void setPose(const QString& pose);
  qreal pageWidth() const { return pageWidth_; }
  void setPageWidth(qreal width);

  QStringList dots() const;
  bool languageChoice() const;
  QVariantList languages() const;
  bool waiting() const;
  qreal lineFontSize() const;
  qreal trailingPadding() const;
  qreal headSize() const;
  QString spriteSource() const;
  qreal spriteWidth() const;
  qreal spriteHeight() const;
  qreal spriteShift() const;
  qreal shadowWidth() const;
  qreal shadowRadius() const;

  Q_INVOKABLE void selectLanguage(const QString& identifier);
  Q_INVOKABLE void playVoice();
  // How far typing dot `index` rises at `seconds`.
  Q_INVOKABLE static qreal typingDotLift(int index, qreal seconds, bool reduceMotion);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 private:
  void start();
  struct Sprite;
  Sprite sprite() const;

  QPointer<QmlFirstRunHost> host_;
  QString pose_ = QStringLiteral("meeting");
  qreal pageWidth_ = 0;
  bool complete_ = false;
  std::unique_ptr<NativeFirstRunFrameModel> model_;
  QMetaObject::Connection hostChanged_;
  Liveness liveness_;
};

// The greeting over NativeMeetingModel: on screen from completion until
// the object goes.
class NativeMeetingPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
  Q_PROPERTY(QStringList lines READ lines NOTIFY changed)
  Q_PROPERTY(QString enterTitle READ enterTitle NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)

 public:
  explicit NativeMeetingPageState(QObject* parent = nullptr);
  ~NativeMeetingPageState() override;

  QObject* host() const;
  void setHost(QObject* host);
  QStringList lines() const;
  QString enterTitle() const;
  bool hasError() const;
  QString errorLine() const;

  Q_INVOKABLE void enter();
  Q_INVOKABLE void retry();

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 private:
  void start();

  QPointer<QmlFirstRunHost> host_;
  bool complete_ = false;
  std::unique_ptr<NativeMeetingModel> model_;
  QMetaObject::Connection hostChanged_;
};

// The onboarding page over NativeOnboardingPageModel. `afterImport` is
// read once, when the component is complete; `closed` is the page's
// closing action, for the workbench to end the page.
class NativeOnboardingPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
  Q_PROPERTY(bool afterImport MEMBER afterImport_ NOTIFY changed)
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(QString other READ other NOTIFY changed)
  // {key, label, selected} in the question's order.
  Q_PROPERTY(QVariantList occupationOptions READ occupationOptions NOTIFY changed)
  Q_PROPERTY(bool otherChosen READ otherChosen NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool showsAddressQuestion READ showsAddressQuestion NOTIFY changed)
  Q_PROPERTY(bool showsOccupationQuestion READ showsOccupationQuestion NOTIFY changed)
  Q_PROPERTY(QString pose READ pose NOTIFY changed)
  Q_PROPERTY(QStringList lines READ lines NOTIFY changed)
  Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
  Q_PROPERTY(QString primaryIdentifier READ primaryIdentifier NOTIFY changed)
  Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
  Q_PROPERTY(bool primaryShowsProgress READ primaryShowsProgress NOTIFY changed)
  Q_PROPERTY(bool quietEnabled READ quietEnabled NOTIFY changed)
  Q_PROPERTY(QStringList recordingBullets READ recordingBullets NOTIFY changed)
  Q_PROPERTY(bool showsPrivacyLink READ showsPrivacyLink NOTIFY changed)
  Q_PROPERTY(QString privacyPolicyURL READ privacyPolicyURL CONSTANT)

 public:
  explicit NativeOnboardingPageState(QObject* parent = nullptr);
  ~NativeOnboardingPageState() override;

  QObject* host() const;
  void setHost(QObject* host);
  QString address() const;
  QString other() const;
  QVariantList occupationOptions() const;
  bool otherChosen() const;
  bool busy() const;
  bool showsAddressQuestion() const;
  bool showsOccupationQuestion() const;
  QString pose() const;
  QStringList lines() const;
  bool hasCard() const;
  bool hasError() const;
  QString errorLine() const;
  QString primaryTitle() const;
  QString primaryIdentifier() const;
  bool primaryEnabled() const;
  bool primaryShowsProgress() const;
  bool quietEnabled() const;
  QStringList recordingBullets() const;
  bool showsPrivacyLink() const;
  static QString privacyPolicyURL();

  // Typing: the model cleans the text; the field shows what it keeps.
  Q_INVOKABLE void setAddress(const QString& typed);
  Q_INVOKABLE void setOther(const QString& typed);
  Q_INVOKABLE void toggleOccupation(const QString& key);
  Q_INVOKABLE void pressPrimary();
  Q_INVOKABLE void pressQuiet();
  Q_INVOKABLE void pressRetry();
  Q_INVOKABLE void submitAbout();

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();
  void closed();

 private:
  void start();
  void scheduleChanged();

  QPointer<QmlFirstRunHost> host_;
  bool afterImport_ = false;
  bool complete_ = false;
  std::unique_ptr<NativeOnboardingPageModel> model_;
  QMetaObject::Connection hostChanged_;
  ObserverSubscription pageSubscription_;
  bool posted_ = false;
  Liveness liveness_;
};

// Lays its children out in rows, left to right, as the occupation chips
// wrap (NativeOccupationFlow): each at its implicit size, `spacing` between
// items and rows; a child wider than the row stands alone and overflows.
// Its implicit size is the room the rows take.
class NativeOccupationFlowItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(NativeOccupationFlow)
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

 public:
  explicit NativeOccupationFlowItem(QQuickItem* parent = nullptr);
  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);

 Q_SIGNALS:
  void spacingChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void updatePolish() override;

 private:
  qreal spacing_ = 8;
};

}  // namespace kw
