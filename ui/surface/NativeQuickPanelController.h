#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/surface/NativeQuickPanelState.h"
#include "ui/surface/NativeActionButton.h"

namespace kw {
class JSONValue;

// A switch of the quick panel: its title on the left and a track with a
// knob on the right, redrawn (not animated) in its new position.
class NativeQuickPanelSwitch : public NativeActionButton {
 public:
  explicit NativeQuickPanelSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // The accessibility press clicks while enabled; answers whether it was.
  bool accessibilityPerformPress();

  // The track and knob geometry inside a frame (Qt coordinates).
  static QRectF trackRect(const QRectF& frame);
  static QRectF knobRect(const QRectF& track, bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The quick panel's root: Escape closes the panel, and the quit key
// (Ctrl+Q) reaches the quit button.
class NativeQuickPanelContentView : public QWidget {
 public:
  explicit NativeQuickPanelContentView(QWidget* parent = nullptr);
  std::function<void()> onClose;
  std::function<void()> onQuitKey;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The small frameless popup under the program's tray item: the program's
// name, where the character is staged, the recording or quiet status, two
// switches and six actions. It keeps no state of its own beyond its
// controls: the owner pushes every change through update() and carries out
// what the user picks.
class NativeQuickPanelController {
 public:
  using Setting = NativeQuickPanelSetting;
  using Action = NativeQuickPanelAction;
  static constexpr int panelWidth = 320;

  NativeQuickPanelController(std::function<void(Setting, bool)> onSetting, std::function<void(Action)> onAction);
  ~NativeQuickPanelController();
  NativeQuickPanelController(const NativeQuickPanelController&) = delete;
  NativeQuickPanelController& operator=(const NativeQuickPanelController&) = delete;

  // Closes the panel when it is shown; otherwise opens it below `anchor`
  // (in global coordinates when no widget is given) and gives it the keys.
  void toggle(QWidget* anchor);
  void toggleAt(const QRect& anchorGlobal);
  void close();
  bool isShown() const;

  void update(const kw::JSONValue& settings, const kw::JSONValue& permissions, bool brannockVisible,
              const std::optional<std::string>& stageDeviceLabel, bool speaking, const NativeQuietState& quiet,
              bool enabled);

  NativeQuickPanelContentView* view() const { return content_; }
  QWidget* popup() const { return popup_; }
  NativeQuickPanelSwitch* switchFor(Setting setting) const { return switches_.at(setting); }
  NativeActionButton* button(Action action) const { return buttons_.at(action); }
  QLabel* statusLabel() const { return statusLabel_; }
  QLabel* stageLabel() const { return stageLabel_; }
  QLabel* statusDot() const { return statusDot_; }
  // The colour of the status dot.
  QColor dotColor() const { return dotColor_; }

  // What the switches and buttons call (public for the accessibility
  // layer and tests): the tag picks the setting or the action.
  void settingChanged(int tag, bool on);
  void actionClicked(int tag);

 private:
  NativeActionButton* makeButton(Action action);
  NativeQuickPanelSwitch* makeSwitch(Setting setting);
  void fitPopover();

  std::function<void(Setting, bool)> onSetting_;
  std::function<void(Action)> onAction_;
  QPointer<QWidget> popup_;
  NativeQuickPanelContentView* content_ = nullptr;
  std::map<Setting, NativeQuickPanelSwitch*> switches_;
  std::map<Action, NativeActionButton*> buttons_;
  QLabel* statusLabel_ = nullptr;
  QLabel* stageLabel_ = nullptr;
  QLabel* statusDot_ = nullptr;
  QColor dotColor_;
};

}  // namespace kw
