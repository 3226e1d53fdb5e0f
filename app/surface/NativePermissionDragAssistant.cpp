#include "app/surface/NativePermissionDragAssistant.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "support/async/Repeat.h"

namespace kw {

namespace {

constexpr double panelHeight = 92;

double intersectionArea(const NativeRect& a, const NativeRect& b) {
  const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

NativePermissionDragAssistant::NativePermissionDragAssistant(Inputs inputs)
    : inputs_(std::move(inputs)), openedAt_(inputs_.mainExecutor.clock().now()) {}

NativePermissionDragAssistant::~NativePermissionDragAssistant() {
  if (timer_) timer_->cancel();
}

void NativePermissionDragAssistant::log(std::string_view event, kw::JSONValue::Object fields) const {
  if (log_) log_->write("info", event, std::move(fields));
}

void NativePermissionDragAssistant::show(const std::string& kind, std::shared_ptr<kw::NativeRuntimeLog> log) {
  if (kind != "screen" && kind != "accessibility") return;
  if (inputs_.permissions.granted(kind)) return;
  if (kind_) dismiss(*kind_ == kind ? "reopened" : "replaced");
  kind_ = kind;
  log_ = std::move(log);
  openedAt_ = inputs_.mainExecutor.clock().now();
  seenSettings_ = false;
  missingPolls_ = 0;
  if (!panel_) panel_ = inputs_.makePanel(*this);
  this->log("permission.drag_assistant.shown", {{"kind", kind}});
  // The first tick places and shows the panel.
  timer_ = kw::spawn(inputs_.mainExecutor, kw::repeatEvery(std::chrono::milliseconds(250), [this] { tick(); }));
}

void NativePermissionDragAssistant::dismiss(const std::string& reason) {
  if (!kind_) return;
  if (timer_) {
    timer_->cancel();
    timer_.reset();
  }
  if (panel_) panel_->orderOut();
  log("permission.drag_assistant.dismissed", {{"kind", *kind_}, {"reason", reason}});
  kind_.reset();
}

std::optional<kw::platform::ScreenRect> NativePermissionDragAssistant::settingsWindowBounds(std::int32_t pid) {
  std::optional<kw::platform::ScreenRect> best;
  for (const kw::platform::WindowEntry& window : inputs_.windows.windows()) {
    if (window.ownerPID != pid || window.layer != 0) continue;
    const kw::platform::ScreenRect& bounds = window.bounds;
    if (!(bounds.width > 100 && bounds.height > 100)) continue;
    if (!best || bounds.width * bounds.height > best->width * best->height) best = bounds;
  }
  return best;
}

void NativePermissionDragAssistant::tick() {
  if (!kind_ || !panel_) return;
  if (inputs_.permissions.granted(*kind_)) {
    dismiss("granted");
    return;
  }
  const double elapsed = kw::secondsFromDuration(inputs_.mainExecutor.clock().now() - openedAt_);
  const std::optional<std::int32_t> settings = inputs_.findProcess(inputs_.settingsDesktopId);
  const std::optional<kw::platform::ScreenRect> window =
      settings ? settingsWindowBounds(*settings) : std::optional<kw::platform::ScreenRect>();
  if (!window) {
    panel_->orderOut();
    if (seenSettings_) {
      if (++missingPolls_ >= 8) dismiss("settings_closed");
    } else if (elapsed > 10) {
      dismiss("settings_not_found");
    }
    return;
  }
  seenSettings_ = true;
  missingPolls_ = 0;
  // Another program in front: out of its way, without counting a miss.
  const std::optional<std::int32_t> front = inputs_.windows.frontmostPID();
  if (!front || (*front != *settings && *front != inputs_.ownPID)) {
    panel_->orderOut();
    return;
  }
  const std::vector<Screen> screens = inputs_.screens();
  if (screens.empty()) {
    panel_->orderOut();
    return;
  }
  const double flippedY = screens.front().frame.height - (window->y + window->height);
  const NativeRect flipped{window->x, flippedY, window->width, window->height};
  const Screen* screen = &screens.front();
  double bestArea = -1;
  for (const Screen& candidate : screens) {
    const double area = intersectionArea(candidate.frame, flipped);
    if (area > bestArea) {
      bestArea = area;
      screen = &candidate;
    }
  }
  const double width = std::max(std::min(window->width - 40, 450.0), 200.0);
  double x = std::round(flipped.midX() - width / 2);
  // The panel's top edge 28 points above the window's bottom edge.
  double y = flippedY + 28 - panelHeight;
  const NativeRect& visible = screen->visibleFrame;
  y = std::max(y, visible.y);
  x = std::max(x, visible.x);
  x = std::min(x, visible.x + visible.width - width);
  const NativeRect target{x, y, width, panelHeight};
  if (!(panel_->frame() == target)) panel_->setFrame(target);
  if (!panel_->isVisible()) panel_->orderFront();
}

}  // namespace kw
