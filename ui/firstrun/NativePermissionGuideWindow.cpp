#include "ui/firstrun/NativePermissionGuideWindow.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/firstrun/NativePermissionRecoveryModel.h"
#include "support/localization/Localization.h"
#include "ui/design/DesignEngine.h"
#include "ui/design/DesignObjects.h"
#include "ui/design/UiProbe.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/GuideObjects.h"

namespace kw {
namespace {

constexpr int kWidth = 520;
constexpr int kMicrophoneHeight = 650;

// The top-level window: it tells its owner when it closes, whatever closed
// it.
class GuideFrame final : public QWidget {
 public:
  std::function<void()> onClosed;

 protected:
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClosed) onClosed();
  }
};

QScreen* screenForNewWindow() {
  if (QScreen* under = QGuiApplication::screenAt(QCursor::pos())) return under;
  return QGuiApplication::primaryScreen();
}

}  // namespace

NativePermissionGuideWindow::NativePermissionGuideWindow(NativePermissionGuideStore& store, Executor& main)
    : store_(store), main_(main) {
  // The guide notices a change made in the system's settings when the user
  // comes back to the program.
  activation_ = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && state_) state_->model().applicationBecameActive();
  });
}

NativePermissionGuideWindow::~NativePermissionGuideWindow() {
  QObject::disconnect(activation_);
  QObject::disconnect(heightWatch_);
  if (view_) view_->setSource(QUrl());
  state_.reset();
  delete window_.data();
}

void NativePermissionGuideWindow::show(NativePermissionGuideKind kind, bool resumeRecording) {
  const bool fresh = window_.isNull();
  if (fresh) {
    auto* frame = new GuideFrame;
    frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->onClosed = [this] { closed(); };
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QQuickWidget(frame);
    prepareDesignEngine(*view_->engine());
    prepareFirstRunEngine(*view_->engine());
    view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view_->setClearColor(QmlBrannockTheme::color(QStringLiteral("paper")));
    layout->addWidget(view_);
    window_ = frame;
    UiProbe::watch(*view_);
    if (onWindowCreated) onWindowCreated(*frame);
  }
  fill(kind, resumeRecording);
  if (fresh) {
    if (QScreen* screen = screenForNewWindow()) {
      const QRect area = screen->availableGeometry();
      const QSize size = window_->size();
      window_->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void NativePermissionGuideWindow::fill(NativePermissionGuideKind kind, bool resumeRecording) {
  QObject::disconnect(heightWatch_);
  // The old guide's scene goes before its state.
  view_->setSource(QUrl());
  state_ = std::make_unique<NativePermissionRecoveryState>(store_, main_, kind, resumeRecording, [this] {
    // Closing from the guide's own button: a turn later, out of the
    // button's handler, whose scene the close takes down.
    if (window_) QMetaObject::invokeMethod(window_.data(), &QWidget::close, Qt::QueuedConnection);
  });
  microphone_ = kind == NativePermissionGuideKind::microphone;
  window_->setWindowTitle(QString::fromStdString(L(NativePermissionGuideKinds::title(kind))));

  // Above other windows for the microphone only; changed on the window
  // that exists, so the guide keeps its place and its X window.
  if (QWindow* handle = window_->windowHandle()) {
    handle->setFlag(Qt::WindowStaysOnTopHint, microphone_);
  } else {
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, microphone_);
  }

  view_->rootContext()->setContextProperty(QStringLiteral("guide"), state_.get());
  view_->setSource(QUrl(QStringLiteral("qrc:/Kelwick/FirstRun/NativePermissionRecoveryView.qml")));
  if (QQuickItem* root = view_->rootObject()) {
    heightWatch_ = QObject::connect(root, &QQuickItem::implicitHeightChanged, [this] { fitHeight(); });
  }
  fitHeight();
}

void NativePermissionGuideWindow::fitHeight() {
  if (!window_ || !view_) return;
  int height = kMicrophoneHeight;
  if (!microphone_) {
    QQuickItem* root = view_->rootObject();
    height = root ? static_cast<int>(std::ceil(root->implicitHeight())) : kMicrophoneHeight;
  }
  // Never taller than the screen's work area, title bar included.
  if (QScreen* screen = window_->screen()) {
    const int frame = window_->frameGeometry().height() - window_->height();
    height = std::min(height, screen->availableGeometry().height() - std::max(frame, 0));
  }
  if (window_->size() != QSize(kWidth, height)) window_->setFixedSize(kWidth, height);
}

void NativePermissionGuideWindow::closed() {
  QObject::disconnect(heightWatch_);
  QWidget* closing = window_.data();
  window_ = nullptr;
  if (view_) view_->setSource(QUrl());
  view_ = nullptr;
  state_.reset();
  if (closing) closing->deleteLater();
}

}  // namespace kw
