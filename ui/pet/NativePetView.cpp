#include "ui/pet/NativePetView.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTime>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "services/NativeFailureReport.h"
#include "ui/pet/WindowShape.h"

namespace kw {

NativePetView::NativePetView(const NativeRect& frame, const std::filesystem::path& resources, double initialScale,
                             const Options& options, QWidget* parent)
    : QWidget(parent) {
  // Every pixel is painted from the frame, transparent ones included.
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  kw::PetRendererEnvironment environment;
  environment.host = this;
  environment.executor = options.executor;
  environment.clock = options.clock;
  environment.externalFrameTimer = options.externalFrameTimer;
  renderer_ = kw::makePetRenderer(frame, resources, initialScale, environment);
}

NativePetView::~NativePetView() {
  // The renderer shuts down through this host; let it go while the host is
  // still whole.
  renderer_.reset();
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

double NativePetView::primaryScreenHeight() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return 0;
  const QRect g = primary->geometry();
  return g.y() + g.height();
}

void NativePetView::setViewFrame(const NativeRect& frame) {
  const int width = static_cast<int>(std::lround(frame.width));
  const int height = static_cast<int>(std::lround(frame.height));
  if (QWidget* parent = parentWidget()) {
    setGeometry(static_cast<int>(std::lround(frame.x)),
                static_cast<int>(std::lround(parent->height() - (frame.y + frame.height))), width, height);
  } else {
    resize(width, height);
  }
}

NativeRect NativePetView::bounds() const { return {0, 0, double(width()), double(height())}; }

double NativePetView::backingScale() const { return devicePixelRatioF(); }

bool NativePetView::hasWindow() const { return window()->windowHandle() != nullptr; }

NativePoint NativePetView::pointerLocation() const {
  const QPoint p = QCursor::pos();
  framePointer_ = p;
  return {double(p.x()), primaryScreenHeight() - p.y()};
}

std::optional<NativePoint> NativePetView::viewPoint(const NativePoint& screen) const {
  if (!hasWindow()) return std::nullopt;
  const QPointF local = mapFromGlobal(QPointF(screen.x, primaryScreenHeight() - screen.y));
  return NativePoint{local.x(), height() - local.y()};
}

std::optional<NativePoint> NativePetView::screenPoint(const NativePoint& view) const {
  if (!hasWindow()) return std::nullopt;
  const QPointF global = mapToGlobal(QPointF(view.x, height() - view.y));
  return NativePoint{global.x(), primaryScreenHeight() - global.y()};
}

std::optional<NativePoint> NativePetView::windowOrigin() const {
  if (!hasWindow()) return std::nullopt;
  const QRect frame = window()->frameGeometry();
  return NativePoint{double(frame.x()), primaryScreenHeight() - (frame.y() + frame.height())};
}

std::optional<NativeRect> NativePetView::visibleScreenFrame() const {
  if (!hasWindow()) return std::nullopt;
  const QScreen* screen = window()->screen();
  if (screen == nullptr) return std::nullopt;
  const QRect r = screen->availableGeometry();
  return NativeRect{double(r.x()), primaryScreenHeight() - (r.y() + r.height()), double(r.width()), double(r.height())};
}

bool NativePetView::childWindowVisible() const {
  const QWindow* mine = window()->windowHandle();
  if (mine == nullptr) return false;
  for (const QWindow* other : QGuiApplication::topLevelWindows()) {
    if (other != mine && other->isVisible() && other->transientParent() == mine) return true;
  }
  return false;
}

void NativePetView::observeWindowMoves(std::function<void()> observer) { windowMoved_ = std::move(observer); }

bool NativePetView::reduceMotion() const { return reduceMotion_.reduced(); }

int NativePetView::localHour() const { return QTime::currentTime().hour(); }

void NativePetView::systemLog(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void NativePetView::recordFailure(std::string_view event, const std::exception_ptr& error, std::string_view stage,
                                  std::string_view level, bool report) {
  kw::NativeFailureReport::record(event, error, stage, level, report);
}

void NativePetView::present(const std::uint8_t* pixels, int width, int height, int stride, const KWRigRect& changed) {
  // The frame is premultiplied BGRA in memory, which is Qt's premultiplied
  // ARGB32 on a little-endian machine.
  QRect area;
  const double scale = backingScale();
  if (frame_.width() != width || frame_.height() != height || frame_.devicePixelRatio() != scale) {
    if (frame_.width() != width || frame_.height() != height) {
      frame_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
      if (frame_.isNull()) return;
    }
    frame_.setDevicePixelRatio(scale);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
      std::memcpy(frame_.scanLine(y), pixels + static_cast<std::size_t>(y) * stride, row);
    }
    area = QRect(0, 0, width, height);
  } else {
    // Only the part the renderer redrew can differ from the frame shown; a
    // resting character redraws a small part. Within it, one pass over its
    // rows copies the pixels that differ and finds the box around them, so
    // a redraw that came out the same causes no paint and no flush to the
    // X server at all.
    const int x0 = std::clamp(changed.x0, 0, width), x1 = std::clamp(changed.x1, 0, width);
    const int y0 = std::clamp(changed.y0, 0, height), y1 = std::clamp(changed.y1, 0, height);
    int left = x1, right = x0 - 1, top = y1, bottom = y0 - 1;
    std::uint8_t* shownRows = frame_.bits();
    const auto shownStride = static_cast<std::size_t>(frame_.bytesPerLine());
    const auto samePixel = [](const std::uint8_t* a, const std::uint8_t* b, int x) {
      std::uint32_t p = 0, q = 0;
      std::memcpy(&p, a + static_cast<std::size_t>(x) * 4, 4);
      std::memcpy(&q, b + static_cast<std::size_t>(x) * 4, 4);
      return p == q;
    };
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * stride;
      std::uint8_t* shown = shownRows + static_cast<std::size_t>(y) * shownStride;
      // Equal runs are skipped 16 pixels at a time, from either end.
      int first = x0;
      while (first + 16 <= x1 && std::memcmp(shown + first * 4, source + first * 4, 64) == 0) first += 16;
      while (first < x1 && samePixel(shown, source, first)) ++first;
      if (first == x1) continue;
      int last = x1 - 1;
      while (last - 16 >= first && std::memcmp(shown + (last - 15) * 4, source + (last - 15) * 4, 64) == 0) last -= 16;
      while (samePixel(shown, source, last)) --last;
      std::memcpy(shown + static_cast<std::size_t>(first) * 4, source + static_cast<std::size_t>(first) * 4,
                  static_cast<std::size_t>(last - first + 1) * 4);
      left = std::min(left, first);
      right = std::max(right, last);
      top = std::min(top, y);
      bottom = y;
    }
    if (bottom >= top) area = QRect(left, top, right - left + 1, bottom - top + 1);
  }
  if (!area.isEmpty()) {
    // Backing pixels to the widget's points, rounded outwards. Painted now,
    // within the frame: asking for a later paint posts an event, and each
    // posted event wakes the event loop through its wake-up descriptor
    // (a write, a poll and a read every frame) only to paint what is
    // ready now.
    const QRectF points(area.x() / scale, area.y() / scale, area.width() / scale, area.height() / scale);
    repaint(points.toAlignedRect());
    // Without a compositing manager the window shows only what the frame
    // covers; a frame that came out the same costs nothing here either.
    if (WindowShape* shape = windowShape(); shape != nullptr && shape->active()) {
      shape->frameChanged(frame_.constBits(), frame_.width(), frame_.height(), static_cast<int>(frame_.bytesPerLine()),
                          {area.x(), area.y(), area.width(), area.height()});
    }
  }
  if (onPresent_) onPresent_();
}

WindowShape* NativePetView::windowShape() {
  if (!hasWindow()) return nullptr;
  QWidget* top = window();
  if (shape_ == nullptr || shape_->parent() != top) {
    shape_ = &WindowShape::of(*top);
    shape_->setFrameSource(this, [this] {
      if (frame_.isNull() || shape_ == nullptr) return;
      shape_->frameChanged(frame_.constBits(), frame_.width(), frame_.height(), static_cast<int>(frame_.bytesPerLine()),
                           {0, 0, frame_.width(), frame_.height()});
    });
  }
  return shape_;
}

void NativePetView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The frame replaces what was there, transparent pixels included.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QSizeF covered = frame_.isNull() ? QSizeF() : frame_.deviceIndependentSize();
  if (covered.width() < width() || covered.height() < height()) painter.fillRect(rect(), Qt::transparent);
  if (frame_.isNull()) return;
  // Only the part asked for: a resting character repaints a small area.
  const double scale = frame_.devicePixelRatio();
  for (const QRect& area : event->region()) {
    const QRectF source(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale);
    painter.drawImage(QRectF(area), frame_, source);
  }
}

bool NativePetView::event(QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) attachToWindow();
  return QWidget::event(event);
}

bool NativePetView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Move && windowMoved_) windowMoved_();
  return QWidget::eventFilter(watched, event);
}

void NativePetView::attachToWindow() {
  QWidget* current = window();
  const bool native = hasWindow();
  if (current == watchedWindow_ && native == attachedNative_) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = current;
  attachedNative_ = native;
  watchedWindow_->installEventFilter(this);
  renderer_->viewDidMoveToWindow();
}

std::filesystem::path NativePetView::presentationBesideProgram(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = std::filesystem::absolute(argv0);
  return self.parent_path().parent_path() / "presentation";
}

}  // namespace kw
