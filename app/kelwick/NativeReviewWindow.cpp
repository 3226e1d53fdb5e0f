#include "app/kelwick/NativeReviewWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <vector>

#include "app/kelwick/NativeScreenPoints.h"
#include "app/shell/NativeWorkbenchFrame.h"
#include "support/localization/Localization.h"
#include "ui/review/ReviewView.h"

namespace kw {

namespace {

constexpr double contentWidth = 1280;
constexpr double contentHeight = 800;

}  // namespace

NativeReviewWindow::NativeReviewWindow(NativeReviewStore& store, Executor& main, std::filesystem::path profileRoot,
                                       std::function<void()> onBecomeKey)
    : QWidget(nullptr, Qt::Window), profileRoot_(std::move(profileRoot)), onBecomeKey_(std::move(onBecomeKey)) {
  setWindowTitle(QString::fromStdString(L("回顾")));
  setMinimumSize(static_cast<int>(NativeWorkbenchFrame::review.minimumWidth),
                 static_cast<int>(NativeWorkbenchFrame::review.minimumHeight));

  view_ = new ReviewView(store, main, this);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(view_);
  setFocusProxy(view_);

  const QScreen* primary = QGuiApplication::primaryScreen();
  const NativeRect mainVisible =
      primary ? fromQt(primary->availableGeometry()) : NativeRect{0, 0, contentWidth, contentHeight};
  std::vector<NativeRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(fromQt(screen->availableGeometry()));
  const NativeRect centred{mainVisible.midX() - contentWidth / 2, mainVisible.midY() - contentHeight / 2,
                           contentWidth, contentHeight};
  // The frame's top left corner, title bar included, lands where the
  // rectangle begins; its size is the content's.
  const QRect frame = toQt(NativeWorkbenchFrame::review.restore(NativeWorkbenchFrame::review.read(profileRoot_),
                                                                centred, mainVisible, screens));
  resize(frame.size());
  move(frame.topLeft());
  placed_ = true;
}

NativeReviewWindow::~NativeReviewWindow() = default;

bool NativeReviewWindow::event(QEvent* event) {
  fit_.observe(*this, *event);
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
      if (placed_ && isVisible()) persistFrame();
      break;
    case QEvent::WindowActivate:
      if (onBecomeKey_) onBecomeKey_();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void NativeReviewWindow::closeEvent(QCloseEvent* event) {
  persistFrame();
  if (onHide) onHide();
  QWidget::closeEvent(event);
}

void NativeReviewWindow::persistFrame() {
  if (!isVisible() || isMinimized() || isFullScreen()) return;
  NativeWorkbenchFrame::review.persist(profileRoot_, fromQt(QRect(frameGeometry().topLeft(), size())));
}

}  // namespace kw
