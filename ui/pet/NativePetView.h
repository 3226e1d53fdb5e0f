#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "character/view/PetRenderer.h"
#include "ui/pet/ReduceMotionSetting.h"

namespace kw {

class WindowShape;

// The widget the character is drawn in. It hosts the character view
// (kw::PetRenderer) and gives it the platform: Qt's pointer, window and
// screen geometry in the engine's bottom-left coordinates, the backing
// scale, the visible transient windows, window moves, GNOME's reduce-motion
// setting, the local hour, the logs, and the frames it paints. The
// character panel of the application and kelwick-petview place it in a
// PetWindow.
//
// The engine's coordinates have their origin at the bottom left, y up: a
// view point counts from the widget's bottom left, a screen point from the
// bottom left of the primary screen. This class converts between them and
// Qt's top-left coordinates; nothing else does.
class NativePetView final : public QWidget, public kw::PetViewHost, public kw::PetPresentation {
 public:
  struct Options {
    kw::Executor* executor = nullptr;
    const kw::Clock* clock = nullptr;  // the executor's when none
    bool externalFrameTimer = false;   // see kw::PetRendererEnvironment
  };

  // Makes the view and its renderer, which loads the character from the
  // presentation folder `resources`. `frame` is in the parent's
  // coordinates, origin at its bottom left.
  NativePetView(const NativeRect& frame, const std::filesystem::path& resources, double initialScale,
                const Options& options, QWidget* parent = nullptr);
  ~NativePetView() override;

  kw::PetRenderer& renderer() { return *renderer_; }
  // The last frame painted, premultiplied ARGB at backing resolution.
  const QImage& frameImage() const { return frame_; }
  // Called after each frame is painted into the widget's image.
  void setOnPresent(std::function<void()> callback) { onPresent_ = std::move(callback); }
  // The pointer the frame being drawn read, in Qt's global coordinates,
  // given once: whatever else runs in that frame (the stage's hit test)
  // takes the same answer rather than asking the X server again, a blocking
  // round trip. None when the frame did not read the pointer.
  std::optional<QPoint> takeFramePointer() { return std::exchange(framePointer_, std::nullopt); }

  // The view behind a presentation the character's renderer hands on; none
  // when it is another's.
  static NativePetView* of(kw::PetPresentation* presentation) {
    return dynamic_cast<NativePetView*>(presentation);
  }

  // ---- kw::PetViewHost ----
  kw::PetPresentation* view() override { return this; }
  void setViewFrame(const NativeRect& frame) override;
  NativeRect bounds() const override;
  double backingScale() const override;
  bool hasWindow() const override;
  NativePoint pointerLocation() const override;
  std::optional<NativePoint> viewPoint(const NativePoint& screen) const override;
  std::optional<NativePoint> screenPoint(const NativePoint& view) const override;
  std::optional<NativePoint> windowOrigin() const override;
  std::optional<NativeRect> visibleScreenFrame() const override;
  bool childWindowVisible() const override;
  void observeWindowMoves(std::function<void()> observer) override;
  bool reduceMotion() const override;
  int localHour() const override;
  void systemLog(std::string_view line) override;
  void recordFailure(std::string_view event, const std::exception_ptr& error, std::string_view stage,
                     std::string_view level, bool report) override;
  void present(const std::uint8_t* pixels, int width, int height, int stride, const KWRigRect& changed) override;

  // The presentation folder a program of ours ships beside it:
  // <program folder>/../presentation.
  static std::filesystem::path presentationBesideProgram(const char* argv0);

  // The primary screen's height in Qt's coordinates, against which screen
  // points are turned upside down.
  static double primaryScreenHeight();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attachToWindow();
  // The shape of the window the view is in, once it has one.
  WindowShape* windowShape();

  ReduceMotionSetting reduceMotion_;
  QImage frame_;
  mutable std::optional<QPoint> framePointer_;
  QPointer<QWidget> watchedWindow_;
  QPointer<WindowShape> shape_;
  bool attachedNative_ = false;  // whether the watched window had a native window
  std::function<void()> windowMoved_;
  std::function<void()> onPresent_;
  std::unique_ptr<kw::PetRenderer> renderer_;
};

}  // namespace kw
