#include "ui/pet/WindowShape.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/linux/X11WindowShape.h"

namespace kw {

namespace {

xcb_connection_t* toolkitConnection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

QPoint devicePixels(const QPoint& point, double scale) {
  return {static_cast<int>(std::lround(point.x() * scale)), static_cast<int>(std::lround(point.y() * scale))};
}

void appendMoved(std::vector<AlphaCoverage::Rect>& to, const std::vector<AlphaCoverage::Rect>& from, QPoint by) {
  for (AlphaCoverage::Rect r : from) {
    r.x += by.x();
    r.y += by.y();
    to.push_back(r);
  }
}

}  // namespace

WindowShape& WindowShape::of(QWidget& widget) {
  QWidget* window = widget.window();
  for (QObject* child : window->children()) {
    if (auto* shape = dynamic_cast<WindowShape*>(child)) return *shape;
  }
  return *new WindowShape(*window);
}

WindowShape::WindowShape(QWidget& window) : QObject(&window), window_(window) {
  CompositingWatch& watch = CompositingWatch::shared();
  composited_ = watch.composited();
  listener_ = watch.listen([this](bool composited) { compositingChanged(composited); });
  window_.installEventFilter(this);
}

WindowShape::~WindowShape() { CompositingWatch::shared().unlisten(listener_); }

void WindowShape::setFrameSource(QWidget* view, std::function<void()> refill) {
  frameView_ = view;
  refill_ = std::move(refill);
  frame_.clear();
  dirty_ = true;
  if (active() && refill_) refill_();
  apply(false);
}

void WindowShape::frameChanged(const std::uint8_t* pixels, int width, int height, int stride,
                               const AlphaCoverage::Rect& area) {
  if (!active()) return;
  if (frame_.update(pixels, width, height, stride, area)) {
    dirty_ = true;
    apply(false);
  }
}

void WindowShape::follow(QWidget& part) {
  for (const Part& known : parts_) {
    if (known.widget == &part) return;
  }
  parts_.push_back({&part, {}});
  part.installEventFilter(this);
  QObject::connect(&part, &QObject::destroyed, this, [this] {
    // The pointer has cleared itself already.
    std::erase_if(parts_, [](const Part& p) { return p.widget.isNull(); });
    dirty_ = true;
    apply(false);
  });
  schedulePartRefresh();
}

bool WindowShape::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    // A window made anew has no shape yet.
    if (event->type() == QEvent::WinIdChange) apply(true);
    return false;
  }
  switch (event->type()) {
    case QEvent::Paint:
      // Painting of our own, to read the part's pixels, is no change.
      if (rendering_) break;
      [[fallthrough]];
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
      schedulePartRefresh();
      break;
    default:
      break;
  }
  return false;
}

void WindowShape::compositingChanged(bool composited) {
  if (composited == composited_) return;
  composited_ = composited;
  if (composited) {
    frame_.clear();
    apply(true);
    return;
  }
  // Shaping starts: what the window shows now is read afresh.
  if (refill_) refill_();
  refreshParts();
  apply(true);
}

void WindowShape::schedulePartRefresh() {
  if (!active() || refreshPending_) return;
  refreshPending_ = true;
  // Once for whatever changed within one turn of the event loop.
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    if (!active()) return;
    refreshParts();
    apply(false);
  });
}

void WindowShape::refreshParts() {
  for (Part& part : parts_) {
    if (part.widget.isNull()) continue;
    std::vector<AlphaCoverage::Rect> covered = partCoverage(*part.widget);
    if (covered != part.covered) {
      part.covered = std::move(covered);
      dirty_ = true;
    }
  }
}

std::vector<AlphaCoverage::Rect> WindowShape::partCoverage(QWidget& part) const {
  if (!part.isVisible() || part.width() <= 0 || part.height() <= 0) return {};
  const double scale = window_.devicePixelRatioF();
  QImage image(QSize(static_cast<int>(std::ceil(part.width() * scale)), static_cast<int>(std::ceil(part.height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  auto& self = const_cast<WindowShape&>(*this);
  self.rendering_ = true;
  part.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  self.rendering_ = false;
  // Premultiplied ARGB32 is BGRA in memory on this machine, as the frame.
  AlphaCoverage coverage;
  coverage.update(image.constBits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()),
                  {0, 0, image.width(), image.height()});
  std::vector<AlphaCoverage::Rect> result;
  appendMoved(result, coverage.rectangles(), devicePixels(part.mapTo(&window_, QPoint(0, 0)), scale));
  return result;
}

void WindowShape::apply(bool force) {
  xcb_connection_t* connection = toolkitConnection();
  const auto window = static_cast<std::uint32_t>(window_.internalWinId());
  if (connection == nullptr || window == 0) return;
  if (window != shapedWindow_) {
    shapedWindow_ = window;
    shaped_ = false;
    force = true;
  }
  if (!active()) {
    if (shaped_ || force) platform::clearBoundingShape(connection, window);
    shaped_ = false;
    applied_.clear();
    return;
  }
  if (!dirty_ && !force && shaped_) return;
  std::vector<AlphaCoverage::Rect> rectangles;
  if (frameView_) {
    const double scale = window_.devicePixelRatioF();
    appendMoved(rectangles, frame_.rectangles(), devicePixels(frameView_->mapTo(&window_, QPoint(0, 0)), scale));
  }
  for (const Part& part : parts_) rectangles.insert(rectangles.end(), part.covered.begin(), part.covered.end());
  dirty_ = false;
  if (shaped_ && !force && rectangles == applied_) return;
  std::vector<platform::X11ShapeRectangle> list;
  list.reserve(rectangles.size());
  for (const AlphaCoverage::Rect& r : rectangles) {
    list.push_back({static_cast<std::int16_t>(std::clamp(r.x, -32768, 32767)),
                    static_cast<std::int16_t>(std::clamp(r.y, -32768, 32767)),
                    static_cast<std::uint16_t>(std::clamp(r.width, 0, 65535)),
                    static_cast<std::uint16_t>(std::clamp(r.height, 0, 65535))});
  }
  platform::setBoundingShape(connection, window, list);
  shaped_ = true;
  applied_ = std::move(rectangles);
}

}  // namespace kw
