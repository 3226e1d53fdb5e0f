#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "ui/pet/AlphaCoverage.h"
#include "ui/pet/CompositingWatch.h"

namespace kw {

// Keeps the desktop visible around a translucent top-level window when no
// compositing manager runs: the window's bounding shape is made of the
// pixels it paints at least half opaque, and set again only when those
// change. With a compositing manager the window has no shape and its alpha
// is blended as painted; a manager started or ended while the window lives
// switches it over. The input shape is left alone (the server clips it to
// the bounding shape).
//
// The covered pixels come from two kinds of sources: the character's frame,
// handed in as it is presented (only the part that changed is read), and
// widgets of the window followed as they show, hide, move, resize and paint
// (the bubble, the reply chips, the hover controls), read from their
// rendering. Main thread.
class WindowShape final : public QObject {
 public:
  // The shape of the top-level window of `widget`, made on first use; it
  // lives as long as that window.
  static WindowShape& of(QWidget& widget);

  // Whether the window is shaped: on X11 without a compositing manager.
  bool active() const { return !composited_; }

  // The character's view: `refill` hands in its whole frame again (when
  // shaping starts).
  void setFrameSource(QWidget* view, std::function<void()> refill);
  // The frame of the view given to setFrameSource, premultiplied BGRA at
  // backing resolution, redrawn inside `area` (backing pixels). Does
  // nothing while the window is not shaped.
  void frameChanged(const std::uint8_t* pixels, int width, int height, int stride, const AlphaCoverage::Rect& area);
  // Shows what `part` paints (its children included) for as long as it
  // lives.
  void follow(QWidget& part);

  // The rectangles of the shape last set on the window, in device pixels;
  // empty when it has none.
  const std::vector<AlphaCoverage::Rect>& applied() const { return applied_; }
  bool shaped() const { return shaped_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WindowShape(QWidget& window);
  ~WindowShape() override;

  void compositingChanged(bool composited);
  void schedulePartRefresh();
  void refreshParts();
  std::vector<AlphaCoverage::Rect> partCoverage(QWidget& part) const;
  void apply(bool force);

  QWidget& window_;
  CompositingWatch::ListenerId listener_ = 0;
  bool composited_ = true;
  QPointer<QWidget> frameView_;
  std::function<void()> refill_;
  AlphaCoverage frame_;
  struct Part {
    QPointer<QWidget> widget;
    std::vector<AlphaCoverage::Rect> covered;  // device pixels of the window
  };
  std::vector<Part> parts_;
  bool refreshPending_ = false;
  bool rendering_ = false;
  bool dirty_ = true;
  bool shaped_ = false;
  std::uint32_t shapedWindow_ = 0;
  std::vector<AlphaCoverage::Rect> applied_;
};

}  // namespace kw
