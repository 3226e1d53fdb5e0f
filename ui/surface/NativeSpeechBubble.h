#pragma once

#include <QRectF>
#include <QWidget>
#include <array>

#include "app/surface/NativeBubbleModel.h"
#include "support/async/Executor.h"
#include "support/localization/NativeLanguage.h"
#include "ui/surface/NativeActionButton.h"

namespace kw {

// The pill-shaped answer button of a bubble (offer and agent rows): teal
// text on a faint teal capsule that deepens while hovered and pressed.
class NativeBubbleActionButton : public NativeActionButton {
 public:
  explicit NativeBubbleActionButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

// The speech bubble: the character's main line, an optional aside in
// smaller type, and the rows its attachments bring (the two offer buttons,
// the agent button, the relationship-stage box), over a rounded body with a
// tail. It draws the model and redraws on every change of it or of the
// interface language; a click on a plain bubble opens the chat.
class NativeSpeechBubble : public QWidget {
 public:
  static constexpr double bodyWidth = 208;

  // Where everything goes, in the widget's coordinates (top left origin).
  struct Layout {
    QRectF body;
    QRectF mainText;
    QRectF asideText;  // empty without an aside
    QRectF offerRow;   // empty without an offer
    QRectF agentRow;   // empty without an agent host
    QRectF bondBox;    // empty without a bond stage
    QRectF bondLine;
    QRectF bondButtons;
    QSizeF size;
  };

  NativeSpeechBubble(NativeBubbleModel& model, kw::Executor& executor, kw::NativeLanguage& language,
                     QWidget* parent = nullptr);
  ~NativeSpeechBubble() override;

  const Layout& bubbleLayout() const { return layout_; }
  QSize sizeHint() const override;

  NativeBubbleActionButton* acceptButton() const { return offerButtons_[0]; }
  NativeBubbleActionButton* declineButton() const { return offerButtons_[1]; }
  NativeBubbleActionButton* agentButton() const { return agentButton_; }
  NativeActionButton* replyButton() const { return bondButtons_[0]; }
  NativeActionButton* dismissButton() const { return bondButtons_[1]; }
  // The text of the relationship-stage line.
  QString bondLine() const;
  // Whether the body is drawn brightened (hovered and opening the chat).
  bool brightened() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void relayout();
  bool onBody(const QPointF& point) const;

  NativeBubbleModel& model_;
  kw::Executor& executor_;
  NativeBubbleModel::Subscription modelChanges_;
  kw::NativeLanguage::Subscription languageChanges_;
  std::array<NativeBubbleActionButton*, 2> offerButtons_{};
  NativeBubbleActionButton* agentButton_ = nullptr;
  std::array<NativeActionButton*, 2> bondButtons_{};
  Layout layout_;
  bool pressedOnBody_ = false;
};

}  // namespace kw
