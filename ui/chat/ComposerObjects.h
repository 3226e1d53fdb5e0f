#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

#include "app/chatpage/NativeChatComposerModel.h"
#include "app/chatpage/NativeSendAnchorRule.h"
#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"


namespace kw {

class NativeChatPageState;

// The chat composer over NativeChatComposerModel, for the QML: what the
// consent prompt, the failure line, the reference card and the trailing
// button show, and their actions. It finds the composer's store through
// the page's host (the store the page reads is the program's store, which
// also serves the composer); without one it shows an empty composer and its
// actions do nothing. Values are announced by `changed`.
class NativeChatComposerState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* page READ page WRITE setPage NOTIFY pageChanged)

  Q_PROPERTY(QString draft READ draft NOTIFY changed)
  Q_PROPERTY(bool needsSharingConsent READ needsSharingConsent NOTIFY changed)
  Q_PROPERTY(bool showsPrivacyLink READ showsPrivacyLink NOTIFY changed)
  Q_PROPERTY(bool canAgreeToSharing READ canAgreeToSharing NOTIFY changed)
  // The failure line: its message, empty without one, and whether it
  // offers "设置…".
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
  Q_PROPERTY(bool failureOffersSettings READ failureOffersSettings NOTIFY changed)
  // The reference card: "引用：title" and the summary; empty without one.
  Q_PROPERTY(QString referenceLine READ referenceLine NOTIFY changed)
  Q_PROPERTY(QString referenceSummary READ referenceSummary NOTIFY changed)
  // "microphone", "recording", "send" or "stop".
  Q_PROPERTY(QString trailingState READ trailingState NOTIFY changed)
  Q_PROPERTY(bool trailingEnabled READ trailingEnabled NOTIFY changed)
  Q_PROPERTY(QString trailingLabel READ trailingLabel NOTIFY changed)
  // The button group's identifier: "native-chat-send" while it sends.
  Q_PROPERTY(QString trailingGroupName READ trailingGroupName NOTIFY changed)
  Q_PROPERTY(bool sendAnchorVisible READ sendAnchorVisible NOTIFY changed)

 public:
  explicit NativeChatComposerState(QObject* parent = nullptr);
  ~NativeChatComposerState() override;

  QObject* page() const;
  void setPage(QObject* page);
  // The model and its store once the page runs; none before or without a
  // composer store.
  NativeChatComposerModel* model() const { return model_.get(); }
  NativeChatComposerStore* store() const { return store_; }
  Executor* executor() const { return main_; }

  QString draft() const;
  bool needsSharingConsent() const;
  bool showsPrivacyLink() const;
  bool canAgreeToSharing() const;
  QString failureMessage() const;
  bool failureOffersSettings() const;
  QString referenceLine() const;
  QString referenceSummary() const;
  QString trailingState() const;
  bool trailingEnabled() const;
  QString trailingLabel() const;
  QString trailingGroupName() const;
  bool sendAnchorVisible() const;

  Q_INVOKABLE void setDraft(const QString& draft);
  Q_INVOKABLE void send();
  Q_INVOKABLE void pressTrailingButton();
  Q_INVOKABLE void agreeToSharing();
  Q_INVOKABLE void removeReference();
  Q_INVOKABLE void openFailureSettings();
  Q_INVOKABLE void openPrivacyPolicy();

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void pageChanged();
  void changed();

 private:
  void start();

  QPointer<NativeChatPageState> page_;
  bool complete_ = false;
  NativeChatComposerStore* store_ = nullptr;
  Executor* main_ = nullptr;
  std::unique_ptr<NativeChatComposerModel> model_;
  QMetaObject::Connection pageConnection_;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

// The invisible item behind the composer's trailing button that publishes
// the button's box in the top-level window, for the self-check to click.
// It draws nothing, takes no input and has no accessible role. It watches
// its own geometry, every ancestor's (watched again when a parent changes),
// where the quick view sits in its window and the window's size and
// visibility. Moving the window publishes nothing.
class NativeComposerSendAnchor : public QQuickItem, public NativeSendAnchorHost {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* composer READ composer WRITE setComposer NOTIFY composerChanged)
  // Publish at all: the chat page is in front and the button sends.
  Q_PROPERTY(bool publishing READ publishing WRITE setPublishing NOTIFY publishingChanged)

 public:
  explicit NativeComposerSendAnchor(QQuickItem* parent = nullptr);
  ~NativeComposerSendAnchor() override;

  QObject* composer() const;
  void setComposer(QObject* composer);
  bool publishing() const { return publishing_; }
  void setPublishing(bool publishing);

  std::optional<NativeComposerFrame> frameInWindow() const override;
  void watchAncestors(std::function<void()> changed) override;
  void stopWatchingAncestors() override;

 Q_SIGNALS:
  void composerChanged();
  void publishingChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  void start();
  // Where the quick view sits in its top-level window, and that window.
  QWindow* topLevel(QPoint* offset) const;

  QPointer<NativeChatComposerState> composer_;
  bool publishing_ = false;
  std::unique_ptr<NativeSendAnchorRule> rule_;
  std::vector<QMetaObject::Connection> watches_;
  QPoint offset_;
  QPointer<QWindow> watchedWindow_;
};

}  // namespace kw
