#include "app/surface/NativePetContainerRules.h"

#include <algorithm>
#include <cmath>

#include "app/design/BrannockTokens.h"
#include "support/json/JSONValue.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

namespace NativePetContainerRules {

namespace {

double clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

// "zh-CN", "ja-JP" or English for every other language.
enum class Tongue { chinese, japanese, english };
Tongue tongueOf(std::string_view language) {
  if (language == "zh-CN") return Tongue::chinese;
  if (language == "ja-JP") return Tongue::japanese;
  return Tongue::english;
}

std::string pick(std::string_view language, std::string_view zh, std::string_view ja, std::string_view en) {
  switch (tongueOf(language)) {
    case Tongue::chinese:
      return std::string(zh);
    case Tongue::japanese:
      return std::string(ja);
    case Tongue::english:
      break;
  }
  return std::string(en);
}

}  // namespace

bool controlsShown(const Activity& activity, bool inside, double now, double lastHover) {
  if (activity.voiceActive()) return true;
  if (activity.speechVisible) return false;
  return inside || now - lastHover <= hoverLinger;
}

bool captionShown(const Activity& activity, bool shown, const NativeRect& capsule, const NativePoint& point) {
  if (!shown) return false;
  return contains(grown(capsule, 5), point) || activity.voiceActive();
}

NativeRect capsuleFrame(const NativePoint& anchor, const NativeRect& bounds) {
  const double width = BrannockSpace::s() + 3 * buttonSize;
  const double x = std::min(std::max(bounds.x + BrannockSpace::m(), anchor.x - width / 2),
                            bounds.x + bounds.width - width - BrannockSpace::m());
  const double y = std::min(
      std::max(bounds.y + BrannockSpace::l() + BrannockSpace::xs(), anchor.y - capsuleHeight - BrannockSpace::xs()),
      bounds.y + bounds.height - capsuleHeight - BrannockSpace::m());
  return {x, y, width, capsuleHeight};
}

NativeRect buttonFrame(int index) { return {BrannockSpace::xs() + index * buttonSize, 0, buttonSize, buttonSize}; }

NativeRect captionFrame(const NativeRect& capsule, const NativeRect& bounds) {
  return {BrannockSpace::m(), capsule.y - BrannockSpace::xs() - BrannockSpace::l(), bounds.width - BrannockSpace::xl(),
          BrannockSpace::l()};
}

NativeRect badgeFrame(const NativeRect& model, const NativeRect& bounds) {
  const double inset = 18;
  const double cx = clamp(model.x + 0.68 * model.width, bounds.x + inset, bounds.x + bounds.width - inset);
  const double cy =
      clamp(model.y + model.height - 0.18 * model.height, bounds.y + inset, bounds.y + bounds.height - inset);
  return {cx - badgeSize / 2, cy - badgeSize / 2, badgeSize, badgeSize};
}

bool contains(const NativeRect& rect, const NativePoint& point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

NativeRect grown(const NativeRect& rect, double by) {
  return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

std::optional<std::string> hotkeyLabel(const kw::JSONValue& settings, bool globalHotkey) {
  if (!globalHotkey) return std::nullopt;
  const kw::JSONValue* enabled = settings.find(settingsKey::voiceHotkeyEnabled);
  if (!enabled || enabled->boolean() != std::optional<bool>(true)) return std::nullopt;
  std::string key = "right-option";
  if (const kw::JSONValue* value = settings.find(settingsKey::voiceHotkey); value && value->isString())
    key = value->text();
  return hotkeyKeyName(key);
}

std::optional<std::string> hotkeyKeyName(std::string_view key) {
  // The settings keep the keys by their place on the other platform's
  // keyboard; the same keys here are Alt, Ctrl and Super.
  if (key == "right-option" || key == "left-option") return "Alt";
  if (key == "right-control" || key == "left-control") return "Ctrl";
  if (key == "right-shift" || key == "left-shift") return "Shift";
  if (key == "right-cmd" || key == "left-cmd") return "Super";
  if (key == "caps-lock") return "Caps Lock";
  return std::nullopt;
}

BrannockColor captionInk() { return BrannockTheme::bubbleInk(); }

BrannockColor captionBacking() {
  BrannockColor backing = BrannockTheme::bubbleFillTop();
  backing.alpha *= captionBackingOpacity;
  return backing;
}

BrannockColor over(const BrannockColor& top, const BrannockColor& bottom) {
  const double a = top.alpha;
  return {top.red * a + bottom.red * (1 - a), top.green * a + bottom.green * (1 - a),
          top.blue * a + bottom.blue * (1 - a), 1};
}

double contrastRatio(const BrannockColor& a, const BrannockColor& b) {
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  const auto luminance = [&](const BrannockColor& c) {
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double captionContrast(const BrannockColor& desktop) {
  const BrannockColor backing = over(captionBacking(), desktop);
  return contrastRatio(over(captionInk(), backing), backing);
}

std::string caption(const Activity& activity, Hovered hovered, const std::optional<std::string>& hotkey,
                    std::string_view language) {
  const std::string release = pick(language, "松开发送", "離して送信", "Release to send");
  std::string primary;
  std::string secondary;
  if (activity.recording) {
    primary = pick(language, "正在聆听", "聞いています", "Listening");
    secondary = release;
  } else if (activity.transcribing) {
    primary = pick(language, "正在识别", "文字起こし中", "Transcribing");
  } else if (hovered == Hovered::typing) {
    primary = typingLabel(language);
  } else if (hovered == Hovered::workspace) {
    primary = pick(language, "打开工作台", "ワークスペースを開く", "Open the workspace");
  } else if (hotkey) {
    const std::string& glyph = *hotkey;
    primary = pick(language, "按住 " + glyph + " 说话", glyph + " を押して話す", "Hold " + glyph + " to talk");
    secondary = release;
  } else {
    primary = pick(language, "按住按钮说话", "ボタンを押して話す", "Hold to talk");
    secondary = release;
  }
  if (secondary.empty()) return primary;
  return primary + " · " + secondary;
}

std::string microphoneIcon(const Activity& activity, const std::optional<std::string>& hotkey) {
  if (activity.recording) return "stop.fill";
  if (activity.transcribing) return "ellipsis";
  if (hotkey) return "";
  return "mic.fill";
}

std::string typingLabel(std::string_view language) { return pick(language, "打字", "文字入力", "Type a message"); }

}  // namespace NativePetContainerRules

NativePetGestures::NativePetGestures(kw::Executor& executor, kw::Clock::Duration doubleClickInterval)
    : executor_(executor), interval_(doubleClickInterval) {}

NativePetGestures::~NativePetGestures() { cancelTap(); }

void NativePetGestures::cancelTap() {
  if (tapTimer_ != 0) executor_.cancelTimer(tapTimer_);
  tapTimer_ = 0;
}

void NativePetGestures::mouseDown(int clickCount, const NativePoint& screen,
                                  const std::optional<NativePoint>& windowOrigin) {
  // The second click of a double click: the pending single tap is void.
  if (clickCount % 2 == 0) cancelTap();
  if (onTouchBegan) onTouchBegan();
  dragStart_ = screen;
  originalOrigin_ = windowOrigin;
}

std::optional<NativePoint> NativePetGestures::mouseDragged(const NativePoint& screen) {
  if (!dragStart_ || !originalOrigin_) return std::nullopt;
  const double dx = screen.x - dragStart_->x;
  const double dy = screen.y - dragStart_->y;
  if (!dragging_) {
    if (std::hypot(dx, dy) <= dragThreshold) return std::nullopt;
    cancelTap();
    if (onDragBegan) onDragBegan();
  }
  dragging_ = true;
  return NativePoint{originalOrigin_->x + dx, originalOrigin_->y + dy};
}

void NativePetGestures::mouseUp(int clickCount) {
  if (dragging_) {
    if (onDragEnded) onDragEnded();
  } else if (clickCount % 2 == 1) {
    cancelTap();
    // The destructor cancels the timer, so `this` outlives it.
    tapTimer_ = executor_.postAfter(interval_, [this] {
      tapTimer_ = 0;
      if (onTap) onTap();
    });
  } else {
    cancelTap();
    if (onDoubleTap) onDoubleTap();
  }
  dragging_ = false;
  dragStart_.reset();
  originalOrigin_.reset();
}

}  // namespace kw
