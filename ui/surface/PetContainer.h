#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/surface/NativePetContainerRules.h"
#include "character/render/NativePetGeometry.h"
#include "support/async/Executor.h"
#include "ui/surface/NativeActionButton.h"

namespace kw {

class NativePetRendering;

class JSONValue;

// The pulsing "!" disc near the character's upper right that says the
// character wants to speak. It never takes a click. Its frame is the 30
// point disc; the widget reaches 12 points further on every side so the
// pulse ring is not clipped.
class NativeAttentionBadge : public QWidget {
 public:
  static constexpr int ringRoom = 12;

  NativeAttentionBadge(kw::Executor& executor, QWidget* parent = nullptr);
  ~NativeAttentionBadge() override;

  // Shows (with a short fade and, unless motion is reduced, the pulse) or
  // hides (the view is hidden once the fade-out ends, unless shown again
  // meanwhile). Nothing happens when the value does not change.
  void setAttentionVisible(bool visible);
  bool attentionVisible() const { return visible_; }
  // The disc's frame in the parent's Qt coordinates.
  void setDiscGeometry(const QRectF& disc);
  QRectF discGeometry() const;
  double alpha() const { return alpha_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void animateAlpha(double to, double seconds);

  kw::Executor& executor_;
  bool visible_ = false;
  double alpha_ = 0;
  double pulseScale_ = 1;
  double pulseOpacity_ = 0;
  kw::Executor::TimerId fadeEnd_ = 0;
  QVariantAnimation fade_;
  QVariantAnimation pulse_;
};

// One line of text, centred and cut at its tail.
class NativeCaptionLabel : public QWidget {
 public:
  explicit NativeCaptionLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

// The character panel's content: the renderer's view with the hover
// controls on top (a capsule of three buttons and its caption), the
// attention badge, and the gestures on the character (touch, tap, double
// tap, drag of the window, context menu).
//
// Points handed in and the renderer's frames are in the container's
// coordinates with the origin at its bottom left, y up, as the renderer
// reports them; the container places its Qt children from them.
class PetContainer : public QWidget {
 public:
  // `frame` is in the parent's Qt coordinates. The renderer's view (when it
  // has one) becomes the first child and follows the container's size.
  PetContainer(const QRect& frame, NativePetRendering& renderer, kw::Executor& executor, QWidget* parent = nullptr);
  ~PetContainer() override;

  NativePetRendering& renderer;
  NativeVoiceButton* microphone;
  NativePetControlButton* typingButton;
  NativePetControlButton* workspaceButton;
  NativePetCapsule* controls;
  NativeAttentionBadge* attentionBadge;
  NativeCaptionLabel* caption;

  std::function<void()> onTyping;
  std::function<void()> onInputBegan;
  std::function<void()> onReview;
  std::function<void()> onWorkspace;
  std::function<void(bool pressed)> onMicrophone;
  std::function<void()> onTap;
  std::function<void()> onDoubleTap;
  std::function<void()> onTouchBegan;
  std::function<void()> onDismissSuggestions;  // the shell's own slot
  std::function<void()> onDragBegan;
  std::function<void()> onDragEnded;

  bool recording() const { return recording_; }
  bool transcribing = false;
  bool suggestionsVisible = false;  // the shell's own flag
  bool speechVisible = false;
  double lastHover() const { return lastHover_; }
  const std::optional<std::string>& hotkey() const { return hotkey_; }
  const std::optional<NativeRect>& controlsTargetFrame() const { return controlsTargetFrame_; }
  bool dragging() const { return gestures_.dragging(); }
  bool tapPending() const { return gestures_.tapPending(); }

  void localize(bool recording);
  // `globalHotkey`: whether the running edition offers a global hotkey.
  void configureHotkey(const kw::JSONValue& settings, bool globalHotkey);
  // `point` in the container's bottom-left coordinates; `now` in seconds of
  // system uptime.
  void updateHover(const NativePoint& point, bool inside, double now);
  void refreshCopy(bool workspaceHovered, bool typingHovered);
  void positionAttentionBadge();

  // What takes a press at a point (Qt coordinates): a control, the
  // container itself, or nothing (the press falls through the panel).
  QWidget* hitTest(const QPointF& point);

  void typeMessage();
  void work();
  void openReview();

  // The capsule's frame in bottom-left coordinates.
  NativeRect controlsFrame() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  NativePetContainerRules::Activity activity() const;
  void layoutCapsule();
  void pressed(QMouseEvent* event, int clickCount);

  QPointer<QWidget> rendererView_;
  NativePetGestures gestures_;
  bool recording_ = false;
  double lastHover_;
  std::optional<std::string> hotkey_;
  std::optional<NativeRect> controlsTargetFrame_;
  int lastClickCount_ = 1;
};

}  // namespace kw
