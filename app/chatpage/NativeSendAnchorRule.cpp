#include "app/chatpage/NativeSendAnchorRule.h"

namespace kw {

NativeSendAnchorRule::NativeSendAnchorRule(NativeChatComposerStore& store, NativeSendAnchorHost& host,
                                           Executor& main)
    : store_(&store), host_(host), main_(main) {}

NativeSendAnchorRule::~NativeSendAnchorRule() { dismantle(); }

void NativeSendAnchorRule::update(bool visible) {
  visible_ = visible;
  scheduleFrameUpdate();
}

void NativeSendAnchorRule::geometryChanged() { scheduleFrameUpdate(); }

void NativeSendAnchorRule::attachmentChanged() {
  if (!store_) return;
  host_.stopWatchingAncestors();
  auto alive = liveness_.token();
  host_.watchAncestors([this, alive] {
    if (alive) scheduleFrameUpdate();
  });
  scheduleFrameUpdate();
}

void NativeSendAnchorRule::dismantle() {
  if (!store_) return;
  host_.stopWatchingAncestors();
  store_->setComposerSendFrame(std::nullopt);
  store_ = nullptr;
  // A recomputation still queued finds nothing to publish to.
  liveness_.invalidate();
  frameUpdateQueued_ = false;
}

void NativeSendAnchorRule::scheduleFrameUpdate() {
  if (!store_) return;
  store_->setComposerSendFrame(std::nullopt);
  if (frameUpdateQueued_) return;
  frameUpdateQueued_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (alive) recompute();
  });
}

void NativeSendAnchorRule::recompute() {
  frameUpdateQueued_ = false;
  if (!store_) return;
  std::optional<NativeComposerFrame> frame;
  if (visible_ && store_->brannockVisible()) {
    frame = host_.frameInWindow();
    if (frame && !(frame->width > 0 && frame->height > 0)) frame.reset();
  }
  store_->setComposerSendFrame(frame);
}

}  // namespace kw
