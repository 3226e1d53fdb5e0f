#include "ui/chat/ComposerObjects.h"

#include <QDesktopServices>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QUrl>
#include <QWindow>
#include <string_view>
#include <utility>

#include "app/chatpage/NativeChatPageModel.h"
#include "store/NativeChatPageStore.h"
#include "store/navigation/NativeModelRoutes.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "ui/chat/ChatObjects.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QString localized(std::string_view key) { return qt(NativeLocalization::text(key, NativeLocalization::language())); }

}  // namespace

// --- The composer ---

NativeChatComposerState::NativeChatComposerState(QObject* parent) : QObject(parent) {}

NativeChatComposerState::~NativeChatComposerState() { liveness_.invalidate(); }

QObject* NativeChatComposerState::page() const { return page_; }

void NativeChatComposerState::setPage(QObject* page) {
  auto* typed = qobject_cast<NativeChatPageState*>(page);
  if (typed == page_ || model_) return;
  if (pageConnection_) disconnect(pageConnection_);
  page_ = typed;
  // The page makes its model when it has its host and is complete; it
  // announces that with its first change.
  if (page_) {
    pageConnection_ = connect(page_, &NativeChatPageState::changed, this, &NativeChatComposerState::start);
    connect(page_, &QObject::destroyed, this, [this] {
      // The model reads the page's model: it goes with it.
      modelSubscription_ = {};
      model_.reset();
      store_ = nullptr;
      Q_EMIT changed();
    });
  }
  Q_EMIT pageChanged();
  start();
}

void NativeChatComposerState::componentComplete() {
  complete_ = true;
  start();
}

void NativeChatComposerState::start() {
  if (!complete_ || !page_ || model_ || !page_->model()) return;
  auto* host = qobject_cast<QmlChatHost*>(page_->host());
  if (!host) return;
  disconnect(pageConnection_);
  // The program's store serves the page and the composer; a store that
  // serves only the page leaves the composer empty.
  store_ = dynamic_cast<NativeChatComposerStore*>(&host->store());
  if (!store_) return;
  main_ = &host->executor();
  model_ = std::make_unique<NativeChatComposerModel>(*store_, *page_->model(), *main_);
  modelSubscription_ = model_->onChanged([this] { Q_EMIT changed(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this, alive = liveness_.token()](const std::string&) {
    if (alive) Q_EMIT changed();
  });
  Q_EMIT changed();
}

QString NativeChatComposerState::draft() const { return model_ ? qt(model_->draft()) : QString(); }
bool NativeChatComposerState::needsSharingConsent() const { return model_ && model_->needsSharingConsent(); }
// A build that names no policy page shows no link.
bool NativeChatComposerState::showsPrivacyLink() const {
  return model_ && model_->showsPrivacyLink() && !nativePrivacyPolicyURL().empty();
}
bool NativeChatComposerState::canAgreeToSharing() const { return model_ && model_->canAgreeToSharing(); }

QString NativeChatComposerState::failureMessage() const {
  if (!model_) return {};
  const std::optional<NativeChatFailurePresentation> line = model_->failureLine();
  return line ? qt(line->message) : QString();
}

bool NativeChatComposerState::failureOffersSettings() const {
  if (!model_) return false;
  const std::optional<NativeChatFailurePresentation> line = model_->failureLine();
  return line && line->settingsRow;
}

QString NativeChatComposerState::referenceLine() const {
  if (!model_) return {};
  const std::optional<NativeChatReference> reference = model_->shownReference();
  if (!reference) return {};
  const std::string_view title = reference->title;
  return qt(NativeLocalization::text("引用：%@", NativeLocalization::language(), {&title, 1}));
}

QString NativeChatComposerState::referenceSummary() const {
  if (!model_) return {};
  const std::optional<NativeChatReference> reference = model_->shownReference();
  return reference ? qt(reference->summary) : QString();
}

QString NativeChatComposerState::trailingState() const {
  switch (model_ ? model_->trailingState() : NativeComposerTrailingState::microphone) {
    case NativeComposerTrailingState::recording:
      return QStringLiteral("recording");
    case NativeComposerTrailingState::send:
      return QStringLiteral("send");
    case NativeComposerTrailingState::stop:
      return QStringLiteral("stop");
    case NativeComposerTrailingState::microphone:
      break;
  }
  return QStringLiteral("microphone");
}

bool NativeChatComposerState::trailingEnabled() const { return model_ && model_->trailingButtonEnabled(); }

QString NativeChatComposerState::trailingLabel() const {
  switch (model_ ? model_->trailingState() : NativeComposerTrailingState::microphone) {
    case NativeComposerTrailingState::recording:
      return localized("结束录音并发送");
    case NativeComposerTrailingState::send:
      return localized("发送消息");
    case NativeComposerTrailingState::stop:
      return localized("停止回复");
    case NativeComposerTrailingState::microphone:
      break;
  }
  return localized("开始语音输入");
}

QString NativeChatComposerState::trailingGroupName() const {
  return model_ && model_->trailingState() == NativeComposerTrailingState::send
             ? QStringLiteral("native-chat-send")
             : QStringLiteral("native-chat-composer-action");
}

bool NativeChatComposerState::sendAnchorVisible() const { return model_ && model_->sendAnchorVisible(); }

void NativeChatComposerState::setDraft(const QString& draft) {
  if (model_) model_->setDraft(draft.toStdString());
}
void NativeChatComposerState::send() {
  if (model_) model_->send();
}
void NativeChatComposerState::pressTrailingButton() {
  if (model_) model_->pressTrailingButton();
}
void NativeChatComposerState::agreeToSharing() {
  if (model_) model_->agreeToSharing();
}
void NativeChatComposerState::removeReference() {
  if (model_) model_->removeReference();
}
void NativeChatComposerState::openFailureSettings() {
  if (model_) model_->openFailureSettings();
}

void NativeChatComposerState::openPrivacyPolicy() {
  const std::string_view address = nativePrivacyPolicyURL();
  const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
  if (url.isValid() && url.scheme() == QLatin1String("https")) QDesktopServices::openUrl(url);
}

// --- The send anchor ---

NativeComposerSendAnchor::NativeComposerSendAnchor(QQuickItem* parent) : QQuickItem(parent) {
  // Every click goes to the button it lies behind.
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  setAcceptTouchEvents(false);
  setFlag(ItemHasContents, false);
}

NativeComposerSendAnchor::~NativeComposerSendAnchor() {
  // The rule clears the published frame and ends the watches through us.
  rule_.reset();
}

QObject* NativeComposerSendAnchor::composer() const { return composer_; }

void NativeComposerSendAnchor::setComposer(QObject* composer) {
  auto* typed = qobject_cast<NativeChatComposerState*>(composer);
  if (typed == composer_) return;
  rule_.reset();
  composer_ = typed;
  if (composer_) connect(composer_, &NativeChatComposerState::changed, this, &NativeComposerSendAnchor::start);
  Q_EMIT composerChanged();
  start();
}

void NativeComposerSendAnchor::setPublishing(bool publishing) {
  if (publishing == publishing_) return;
  publishing_ = publishing;
  if (rule_) rule_->update(publishing_);
  Q_EMIT publishingChanged();
}

void NativeComposerSendAnchor::start() {
  if (rule_ || !composer_ || !composer_->store() || !composer_->executor()) return;
  rule_ = std::make_unique<NativeSendAnchorRule>(*composer_->store(), *this, *composer_->executor());
  rule_->attachmentChanged();
  rule_->update(publishing_);
}

QWindow* NativeComposerSendAnchor::topLevel(QPoint* offset) const {
  QQuickWindow* scene = window();
  if (!scene) return nullptr;
  *offset = {};
  // A quick view inside a widget window renders off screen; the widget
  // window is the one the frame is in.
  if (QWindow* rendered = QQuickRenderControl::renderWindowFor(scene, offset)) return rendered;
  return scene;
}

std::optional<NativeComposerFrame> NativeComposerSendAnchor::frameInWindow() const {
  QPoint offset;
  QWindow* shown = topLevel(&offset);
  // isVisible() is false when the item or any ancestor is hidden.
  if (!shown || !shown->isVisible() || !isVisible()) return std::nullopt;
  const QRectF box = mapRectToScene(QRectF(0, 0, width(), height())).translated(offset);
  return NativeComposerFrame{box.x(), box.y(), box.width(), box.height()};
}

void NativeComposerSendAnchor::watchAncestors(std::function<void()> changed) {
  stopWatchingAncestors();
  if (!window() || !parentItem()) return;
  for (QQuickItem* ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
    for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                        &QQuickItem::heightChanged, &QQuickItem::visibleChanged}) {
      watches_.push_back(connect(ancestor, signal, this, changed));
    }
    // A new parent somewhere up the chain: watch the new chain.
    watches_.push_back(connect(ancestor, &QQuickItem::parentChanged, this, [this] {
      if (rule_) rule_->attachmentChanged();
    }));
  }
  QPoint offset;
  QWindow* shown = topLevel(&offset);
  offset_ = offset;
  watchedWindow_ = shown;
  for (auto signal : {&QWindow::widthChanged, &QWindow::heightChanged}) {
    watches_.push_back(connect(shown, signal, this, changed));
  }
  watches_.push_back(connect(shown, &QWindow::visibleChanged, this, changed));
  // The off-screen scene of a quick widget follows the widget on screen:
  // it moves with the window too, and only a move within the window
  // counts. Before the widget is first shown it has no window of its own;
  // once it has, that window is the one to watch.
  auto sceneChanged = [this, changed] {
    QPoint now;
    QWindow* top = topLevel(&now);
    if (top != watchedWindow_) {
      if (rule_) rule_->attachmentChanged();
      return;
    }
    if (now == offset_) return;
    offset_ = now;
    changed();
  };
  for (auto signal : {&QWindow::xChanged, &QWindow::yChanged}) {
    watches_.push_back(connect(window(), signal, this, sceneChanged));
  }
  watches_.push_back(connect(window(), &QWindow::visibleChanged, this, sceneChanged));
  if (shown == window()) return;
  for (auto signal : {&QWindow::widthChanged, &QWindow::heightChanged}) {
    watches_.push_back(connect(window(), signal, this, changed));
  }
}

void NativeComposerSendAnchor::stopWatchingAncestors() {
  for (const QMetaObject::Connection& watch : watches_) disconnect(watch);
  watches_.clear();
}

void NativeComposerSendAnchor::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (rule_) rule_->geometryChanged();
}

void NativeComposerSendAnchor::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (!rule_) return;
  if (change == ItemParentHasChanged || change == ItemSceneChange) {
    rule_->attachmentChanged();
  } else if (change == ItemVisibleHasChanged) {
    rule_->geometryChanged();
  }
}

}  // namespace kw
