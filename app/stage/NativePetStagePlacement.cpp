// Where the character panel stands, the file that remembers it, and the hit
// test that decides whether the panel takes the pointer.
#include <cmath>
#include <system_error>

#include "app/stage/NativePetStage.h"
#include "app/surface/NativePetContainerRules.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

// The file holds one small object; anything much larger is not ours.
constexpr std::size_t maximumFrameFileBytes = 64 * 1024;

std::vector<NativeRect> visibleFrames(const std::vector<NativePetStageSurface::Screen>& screens) {
  std::vector<NativeRect> frames;
  frames.reserve(screens.size());
  for (const auto& screen : screens) frames.push_back(screen.visibleFrame);
  return frames;
}

}  // namespace

NativePoint NativePetStage::mouseInPanel() const {
  const NativePoint mouse = surface_.mouseLocation();
  const NativeRect panel = surface_.petFrame();
  return {mouse.x - panel.x, mouse.y - panel.y};
}

NativeRect NativePetStage::petContentFrame() const {
  const NativeRect model = renderer_ ? renderer_->modelFrame() : NativeRect{};
  return kw::NativeWindowPolicy::unionRect(model, surface_.controlsFrame());
}

std::optional<NativePoint> NativePetStage::readFrameOrigin(const std::filesystem::path& file) {
  std::error_code error;
  const std::optional<std::string> bytes = kw::readCheckedFile(file, maximumFrameFileBytes, error);
  if (!bytes) return std::nullopt;
  const std::optional<kw::JSONValue> document = kw::tryParseJSON(*bytes, kw::JSONReadOptions::strict(16));
  if (!document) return std::nullopt;
  const kw::JSONValue* version = document->find("version");
  if (!version || version->number() != 1.0) return std::nullopt;
  const kw::JSONValue* frame = document->find("frame");
  if (!frame) return std::nullopt;
  const kw::JSONValue* x = frame->find("x");
  const kw::JSONValue* y = frame->find("y");
  if (!x || !y || !x->number() || !y->number()) return std::nullopt;
  if (!std::isfinite(*x->number()) || !std::isfinite(*y->number())) return std::nullopt;
  return NativePoint{*x->number(), *y->number()};
}

void NativePetStage::restorePetFrame() {
  surface_.updateHover(mouseInPanel(), false, now());
  NativeRect frame = surface_.petFrame();
  if (std::optional<std::filesystem::path> root = store_.activeProfileRoot()) {
    if (std::optional<NativePoint> origin = readFrameOrigin(*root / frameFileName)) {
      frame.x = origin->x;
      frame.y = origin->y;
    }
  }
  surface_.setPetFrame(
      kw::NativeWindowPolicy::constrainPet(frame, petContentFrame(), visibleFrames(surface_.screens())));
  updatePetPlacement(false);
}

void NativePetStage::persistPetFrame() {
  const NativeRect frame =
      kw::NativeWindowPolicy::constrainPet(surface_.petFrame(), petContentFrame(), visibleFrames(surface_.screens()));
  surface_.setPetFrame(frame);
  surface_.positionBubble();
  const std::optional<std::filesystem::path> root = store_.activeProfileRoot();
  if (!root || !store_.isConnected()) return;
  kw::JSONValue::Object stored{
      {"version", 1},
      {"frame",
       kw::JSONValue::Object{{"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}}}};
  try {
    kw::atomicWrite(*root / frameFileName, kw::writeJSON(kw::JSONValue(std::move(stored))));
  } catch (...) {
    // The frame on screen stays as set; the previous file stays in place.
  }
}

void NativePetStage::updatePetPlacement(bool afterDrag) {
  if (!renderer_) return;
  if (!afterDrag && surface_.dragging()) return;
  const NativeRect panel = surface_.petFrame();
  NativeRect model = petContentFrame();
  model.x += panel.x;
  model.y += panel.y;
  const NativeRect visible =
      kw::NativeWindowPolicy::screen(panel, visibleFrames(surface_.screens())).value_or(NativeRect{});
  const std::optional<std::string> placement = kw::NativeWindowPolicy::placement(model, visible);
  renderer_->setPlacement(placement);
  store_.recordPetInput("placement", placement.value_or("none"), "presence");
}

void NativePetStage::pollHitTest() {
  if (!surface_.petVisible() || stopping) return;
  const double t = now();
  interruptDozeIfNeeded(t);
  if (t - lastHitTime_ < hitTestInterval) return;
  lastHitTime_ = t;
  surface_.pollBubbleAndChips();

  using NativePetContainerRules::contains;
  using NativePetContainerRules::grown;
  const NativePoint p = mouseInPanel();
  const bool inside = contains(surface_.containerBounds(), p);
  const std::uint8_t alpha = inside && renderer_ ? renderer_->pixelAlpha(p) : 0;
  const bool opaque = alpha >= kw::NativeWindowPolicy::alphaThreshold;
  const bool overControls = !surface_.controlsHidden() && contains(grown(surface_.controlsFrame(), controlsMargin), p);
  const std::optional<NativeRect> badge = surface_.attentionBadgeFrame();
  const bool overBadge = badge && contains(grown(*badge, badgeMargin), p);

  const bool hovering = opaque || overControls || overBadge;
  if (hovering && !wasHoveringBrannock) store_.noteBrannockInteraction();
  wasHoveringBrannock = hovering;

  const bool dragging = surface_.dragging();
  const bool recording = store_.recording();
  if (renderer_) renderer_->setInteracting(hovering || dragging || recording);
  surface_.updateHover(p, surface_.chipUnderPointer() || hovering || dragging, t);

  const bool controlsState = overControls || overBadge;
  if (!inside && lastHitPoint_ == p && controlsState == lastControls_ && !dragging && !recording) return;
  lastHitPoint_ = p;
  lastControls_ = controlsState;
  surface_.setIgnoresMouseEvents(!(recording || opaque || dragging || overControls || overBadge));
}

}  // namespace kw
