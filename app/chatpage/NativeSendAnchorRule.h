#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "store/NativeChatComposerStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"

namespace kw {

// What the invisible item behind the composer's trailing button knows of
// its place on screen. The Qt item implements it; tests use a fake.
class NativeSendAnchorHost {
 public:
  virtual ~NativeSendAnchorHost() = default;

  // The item's box in the top-level window's coordinates (top-left origin,
  // logical pixels), while the item is in a window and neither it nor any
  // ancestor is hidden; none otherwise.
  virtual std::optional<NativeComposerFrame> frameInWindow() const = 0;
  // Calls `changed` on every geometry change of each ancestor of the item
  // (and of the window's content), replacing the watches made before.
  // Watches nothing while the item has no window or no parent.
  virtual void watchAncestors(std::function<void()> changed) = 0;
  // Ends every watch.
  virtual void stopWatchingAncestors() = 0;
};

// Keeps the store's composer send frame: where the send button is, so that
// a self-check can click it, or none while there is no send button to
// press. Every possible geometry change clears the frame at once, so nobody
// reads a stale one, and queues one recomputation on the main executor;
// however many changes one layout pass makes, they fold into that one
// recomputation, which measures the item and publishes its frame only when
// the anchor is meant to be visible, the chat page is in front, the item is
// shown in a window and the frame is not empty. Moving the window changes
// nothing in window coordinates and so triggers nothing.
//
// Main executor only. The host and the executor outlive the rule; the store
// is let go of when the rule is dismantled.
class NativeSendAnchorRule {
 public:
  NativeSendAnchorRule(NativeChatComposerStore& store, NativeSendAnchorHost& host, Executor& main);
  // Dismantles.
  ~NativeSendAnchorRule();
  NativeSendAnchorRule(const NativeSendAnchorRule&) = delete;
  NativeSendAnchorRule& operator=(const NativeSendAnchorRule&) = delete;

  // The composer redrew the button: whether a frame should be published at
  // all (the chat page in front and the button in its send state).
  void update(bool visible);
  // The item's own geometry or layout changed.
  void geometryChanged();
  // The item moved to another parent or window: watch the new ancestors.
  void attachmentChanged();
  // The item leaves the view: no more watches, the frame cleared, the store
  // let go of. Further calls do nothing.
  void dismantle();

  bool visible() const noexcept { return visible_; }
  bool frameUpdateQueued() const noexcept { return frameUpdateQueued_; }

 private:
  void scheduleFrameUpdate();
  void recompute();

  NativeChatComposerStore* store_;
  NativeSendAnchorHost& host_;
  Executor& main_;
  bool visible_ = false;
  bool frameUpdateQueued_ = false;
  Liveness liveness_;
};

}  // namespace kw
