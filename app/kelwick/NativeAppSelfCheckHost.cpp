#include "app/kelwick/NativeAppSelfCheckHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWindow>
#include <cstring>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppStage.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "character/render/NativePetRendering.h"
#include "character/render/RigImage.h"
#include "features/voice/NativeSpeech.h"
#include "selfcheck/NativeSmokeReport.h"
#include "store/NativeStore.h"
#include "support/base/NativeError.h"
#include "ui/pet/PetWindow.h"
#include "ui/qt/QtMainExecutor.h"
#include "ui/surface/NativeActionButton.h"
#include "ui/surface/PetContainer.h"

namespace kw {

namespace {

// The class a focused item is an instance of, as C++ names it: an item
// declared in QML reports a generated name, so its first base of C++ is
// taken instead.
std::string className(const QObject& object) {
  const QMetaObject* meta = object.metaObject();
  while (meta != nullptr && std::strstr(meta->className(), "_QML") != nullptr) meta = meta->superClass();
  return meta != nullptr ? meta->className() : object.metaObject()->className();
}

QQuickWidget* quickContent(QWidget* window) { return window ? window->findChild<QQuickWidget*>() : nullptr; }

}  // namespace

NativeAppSelfCheckHost::NativeAppSelfCheckHost(NativeAppDelegate& delegate) : delegate_(delegate) {}

std::optional<std::string> NativeAppSelfCheckHost::picture(QWidget& widget) {
  // QML content is drawn by its own scene graph, which a widget grab
  // does not reach; its framebuffer holds what is on screen.
  QImage image;
  if (auto* quick = qobject_cast<QQuickWidget*>(&widget)) {
    image = quick->grabFramebuffer();
  } else if (auto* content = quickContent(&widget); content != nullptr && content->size() == widget.size()) {
    image = content->grabFramebuffer();
  } else {
    image = widget.grab().toImage();
  }
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(rgba.width()) * rgba.height() * 4);
  for (int y = 0; y < rgba.height(); ++y) {
    std::memcpy(rows.data() + static_cast<std::size_t>(y) * rgba.width() * 4, rgba.constScanLine(y),
                static_cast<std::size_t>(rgba.width()) * 4);
  }
  std::string png = render::encodePng(rows.data(), rgba.width(), rgba.height(), false);
  if (png.empty()) return std::nullopt;
  return png;
}

std::optional<std::string> NativeAppSelfCheckHost::drawOCRFixture() {
  QImage image(900, 180, QImage::Format_RGBA8888);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    QFont font("Noto Sans");
    // Points on a 72-dpi picture: one point is one pixel, as on the
    // picture the text is read from.
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(QPointF(30, 55 + QFontMetricsF(font).ascent()), "NATIVE OCR FIXTURE");
  }
  std::string png = render::encodePng(image.constBits(), image.width(), image.height(), false);
  if (png.empty()) return std::nullopt;
  return png;
}

double NativeAppSelfCheckHost::uptime() const { return delegate_.executor_.clock().uptimeSeconds(); }
void NativeAppSelfCheckHost::terminate() { delegate_.terminateSoon(); }

std::optional<std::string> NativeAppSelfCheckHost::bundleIdentifier() const {
  const auto& information = delegate_.options_.bundle.information;
  const auto found = information.find("CFBundleIdentifier");
  if (found == information.end() || !found->second.isString()) return std::nullopt;
  return *found->second.string();
}

bool NativeAppSelfCheckHost::bundledOCRAvailable() const {
  const auto& helpers = delegate_.inputs_.app.helpers;
  return helpers.bundledOCR.has_value() && helpers.guardian.has_value();
}

void NativeAppSelfCheckHost::previewPhase(const std::string& phase) { delegate_.previewPhase(phase); }

NativePetRendering& NativeAppSelfCheckHost::renderer() { return *delegate_.renderer_; }
double NativeAppSelfCheckHost::rendererViewWidth() const { return delegate_.stage_->container().width(); }
double NativeAppSelfCheckHost::rendererViewHeight() const { return delegate_.stage_->container().height(); }

bool NativeAppSelfCheckHost::isConnected() const { return delegate_.store_->isConnected.get(); }
std::optional<std::string> NativeAppSelfCheckHost::storeError() const { return delegate_.store_->error().get(); }
std::filesystem::path NativeAppSelfCheckHost::profileRoot() const { return delegate_.store_->profileRoot; }
JSONValue NativeAppSelfCheckHost::settings() const { return delegate_.store_->settings.get(); }

Task<JSONValue> NativeAppSelfCheckHost::invoke(std::string name, JSONValue::Object params) {
  auto running = delegate_.store_->invoke(std::move(name), std::move(params));
  co_return co_await running;
}

Task<JSONValue> NativeAppSelfCheckHost::chatRequest(std::string name, JSONValue::Object params, std::string role) {
  auto running = delegate_.store_->chatRequest(std::move(name), std::move(params), std::move(role));
  co_return co_await running;
}

std::string NativeAppSelfCheckHost::chatDraft() const { return delegate_.store_->chatDraft.get(); }
void NativeAppSelfCheckHost::setChatDraft(std::string draft) { delegate_.store_->chatDraft.set(std::move(draft)); }

std::optional<NativeRect> NativeAppSelfCheckHost::composerSendFrame() const {
  const auto& frame = delegate_.store_->composerSendFrame;
  if (!frame) return std::nullopt;
  return NativeRect{frame->x, frame->y, frame->width, frame->height};
}

NativeSelfCheckHost::ChatEventHook NativeAppSelfCheckHost::onChatEvent() const { return delegate_.store_->onChatEvent; }
void NativeAppSelfCheckHost::setOnChatEvent(ChatEventHook hook) { delegate_.store_->onChatEvent = std::move(hook); }
std::function<void()> NativeAppSelfCheckHost::onComposerSend() const { return delegate_.store_->onComposerSend; }
void NativeAppSelfCheckHost::setOnComposerSend(std::function<void()> hook) {
  delegate_.store_->onComposerSend = std::move(hook);
}
std::int64_t NativeAppSelfCheckHost::workspacePlaybackRevision() const {
  return delegate_.store_->workspacePlaybackRevision.get();
}
void NativeAppSelfCheckHost::setChatSurface(const std::string& surface, bool visible) {
  delegate_.store_->setChatSurface(surface, visible);
}
JSONValue NativeAppSelfCheckHost::localVoiceAuthorization(const std::string& role) {
  return delegate_.store_->localVoiceAuthorization(role);
}

std::string NativeAppSelfCheckHost::workbenchTab() const {
  return std::string(rawValue(delegate_.store_->workbenchTab()));
}
void NativeAppSelfCheckHost::setWorkbenchTab(const std::string& tab) {
  if (const auto parsed = nativeWorkbenchTab(tab)) delegate_.store_->setWorkbenchTab(*parsed);
}
void NativeAppSelfCheckHost::openSettings(const std::string& pane) {
  delegate_.store_->navigation.openSettings(nativeSettingsPane(pane), std::nullopt);
}
Task<void> NativeAppSelfCheckHost::settingsPreviewToggle() {
  auto toggling = brannockPerform(static_cast<NativeWorkbenchStore&>(*delegate_.store_), "voice.preview", {}, false);
  co_await toggling;
}

NativeSelfCheckHost::SpeechCompletion NativeAppSelfCheckHost::speechCompletion() const {
  return delegate_.stage_->speech().onCompleted;
}
void NativeAppSelfCheckHost::setSpeechCompletion(SpeechCompletion completion) {
  delegate_.stage_->speech().onCompleted = std::move(completion);
}
bool NativeAppSelfCheckHost::speaking() const { return delegate_.stage_->speech().speaking(); }
void NativeAppSelfCheckHost::stopSpeech() { delegate_.stage_->speech().stop(); }

Task<JSONValue> NativeAppSelfCheckHost::permissions() {
  auto reading = delegate_.devices_->permissions();
  co_return co_await reading;
}
Task<JSONValue> NativeAppSelfCheckHost::deviceInvoke(std::string method, JSONValue::Object params) {
  auto running = delegate_.devices_->invoke(std::move(method), std::move(params));
  co_return co_await running;
}
Task<JSONValue> NativeAppSelfCheckHost::recognizeImage(std::filesystem::path png, bool forceBundled) {
  if (!delegate_.screenProbes_) throw NativeError("engine-native-unsupported");
  auto reading = delegate_.screenProbes_->recognizeImage(std::move(png), forceBundled);
  co_return co_await reading;
}
void NativeAppSelfCheckHost::stopDevices() { delegate_.devices_->stop(); }

bool NativeAppSelfCheckHost::petVisible() const { return delegate_.pet_ && delegate_.pet_->isVisible(); }
bool NativeAppSelfCheckHost::workspaceVisible() const {
  return delegate_.workspace_ && delegate_.workspace_->isVisible();
}
bool NativeAppSelfCheckHost::bubbleVisible() const { return delegate_.bubble_ && delegate_.bubble_->isVisible(); }

void NativeAppSelfCheckHost::applyPetVisibility(bool visible, const std::string& source) {
  delegate_.renderer_->setVisible(visible);
  delegate_.store_->recordPetInput("visible", visible ? "on" : "off", source);
}

QWidget* NativeAppSelfCheckHost::viewOf(View view) const {
  switch (view) {
    case View::workbench:
      return delegate_.workspace_.get();
    case View::petControls:
      return &delegate_.stage_->container();
    case View::bubble:
      return delegate_.bubble_.get();
  }
  return nullptr;
}

bool NativeAppSelfCheckHost::canSnapshot(View view) const {
  const QWidget* widget = viewOf(view);
  return widget != nullptr && !widget->size().isEmpty();
}

bool NativeAppSelfCheckHost::snapshot(View view, const std::filesystem::path& file) {
  QWidget* widget = viewOf(view);
  if (widget == nullptr) return false;
  // Laid out as it would be before its next paint.
  QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
  const auto png = picture(*widget);
  return png && smoke::writeFile(file, *png);
}

void NativeAppSelfCheckHost::hover(NativePoint point) {
  delegate_.stage_->container().updateHover(point, true, uptime());
}

std::vector<NativeRect> NativeAppSelfCheckHost::capsuleButtonFrames() const {
  std::vector<NativeRect> frames;
  for (QObject* child : delegate_.stage_->container().controls->children()) {
    if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      const QRect frame = button->geometry();
      frames.push_back({double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
    }
  }
  return frames;
}

NativePoint NativeAppSelfCheckHost::capsuleToContainer(NativePoint point) const {
  PetContainer& container = delegate_.stage_->container();
  const QPointF inContainer = container.controls->mapTo(&container, QPointF(point.x, point.y));
  // The container counts from its bottom left.
  return {inContainer.x(), container.height() - inContainer.y()};
}

void NativeAppSelfCheckHost::pressTypingButton() { delegate_.stage_->container().typingButton->click(); }

std::optional<NativeSelfCheckHost::Focus> NativeAppSelfCheckHost::workspaceFocus() const {
  if (QQuickWidget* quick = quickContent(delegate_.workspace_.get())) {
    if (QQuickItem* item = quick->quickWindow()->activeFocusItem()) {
      return Focus{className(*item), item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput")};
    }
  }
  QWidget* focused = QApplication::focusWidget();
  if (focused != nullptr && focused->window() == delegate_.workspace_.get() && !qobject_cast<QQuickWidget*>(focused)) {
    return Focus{className(*focused), false};
  }
  return std::nullopt;
}

bool NativeAppSelfCheckHost::workspaceIsKey() const {
  return delegate_.workspace_ && delegate_.workspace_->isActiveWindow();
}

std::string NativeAppSelfCheckHost::bubbleMainText() const { return delegate_.stage_->bubbleModel().mainText(); }
std::string NativeAppSelfCheckHost::bubbleAsideText() const { return delegate_.stage_->bubbleModel().asideText(); }
void NativeAppSelfCheckHost::setBubbleTexts(const std::string& main, const std::string& aside) {
  delegate_.stage_->bubbleModel().setMainText(main);
  delegate_.stage_->bubbleModel().setAsideText(aside);
}
void NativeAppSelfCheckHost::revealBubble(const std::string& text, bool aside, double duration) {
  delegate_.stage_->bubble().revealBubble(text, aside, duration);
}
void NativeAppSelfCheckHost::hideBubble(const std::string& outcome, const std::string& reason) {
  delegate_.stage_->bubble().hideBubble(outcome, reason);
}

bool NativeAppSelfCheckHost::clickWorkspace(NativePoint point) {
  QWindow* window = delegate_.workspace_ ? delegate_.workspace_->windowHandle() : nullptr;
  if (window == nullptr) return false;
  const QPointF local(point.x, point.y);
  const QPointF global = window->mapToGlobal(local);
  // Through the window's own dispatch: the pointer stays where the user
  // left it.
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
  QCoreApplication::sendEvent(window, &release);
  return true;
}

void NativeAppSelfCheckHost::layoutWorkspace() {
  if (QWidget* window = delegate_.workspace_.get()) {
    QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
    if (QQuickWidget* quick = quickContent(window)) {
      if (QQuickItem* root = quick->rootObject()) root->polish();
    }
  }
}

void NativeAppSelfCheckHost::closeWorkspace() {
  if (delegate_.workspace_) delegate_.workspace_->close();
}
void NativeAppSelfCheckHost::closeSettings() {
  if (delegate_.settingsWindow_) delegate_.settingsWindow_->close();
}
void NativeAppSelfCheckHost::setRequestedPetVisible(bool visible) { delegate_.requestedPetVisible_ = visible; }
void NativeAppSelfCheckHost::applyBrannockPresence() { delegate_.applyBrannockPresence(); }
std::optional<std::string> NativeAppSelfCheckHost::ocrFixturePNG() { return drawOCRFixture(); }

}  // namespace kw
