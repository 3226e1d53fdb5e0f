#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/NativeDetailStore.h"
#include "store/navigation/NativeWorkbenchDetail.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"

namespace kw {

// The identity of a layer of the detail stack: its depth, ":", then
// "matter:" and the matter's "id" (when it is a text) or "record:" and the
// card id. Equal details at different depths are different layers; a layer
// keeps its identity, and its page its state, while the detail at its depth
// stays the same.
std::string nativeWorkbenchDetailLayerID(std::size_t depth, const NativeWorkbenchDetail& detail);

// The identity of a layer's page: a matter page by the matter's "id" text
// ("" when absent), a record page by its card id. A new identity rebuilds
// the page with fresh state.
std::string nativeWorkbenchDetailPageID(const NativeWorkbenchDetail& detail);

// One layer of the drawn stack, bottom first.
struct NativeWorkbenchDetailLayer {
  std::size_t depth = 0;
  NativeWorkbenchDetail detail;
  std::string id;
  std::string pageID;
  // The newest layer: drawn opaque at offset 0. Lower layers stay in the
  // tree, transparent and out of input, so their pages keep their state.
  bool top = false;
  // Takes input: the top layer while the stack is open (not while closing).
  bool interactive = false;
  // Opacity: 1 on top, 0 below.
  double opacity = 0;
  // Horizontal offset as a fraction of the view's width: 0 on top, -0.25
  // below (0 with reduced motion).
  double offset = 0;

  friend bool operator==(const NativeWorkbenchDetailLayer&, const NativeWorkbenchDetailLayer&) = default;
};

// The detail stack over the home page, without a window: the layers drawn
// from the navigation model's detail stack, the last non-empty stack kept
// on screen while the host slides the closed layer away (dropped when the
// data source changes), the three back actions, and where keyboard focus
// goes after each navigation.
//
// The focus task runs on every change of the stack and when the view comes
// on screen: it yields once through the main executor so the new layer is
// laid out, then gives the top layer's Back button the focus, unless the
// task was cancelled, the stack or the data source changed meanwhile, the
// window is hidden or a page is busy.
//
// The model changes the stack only through the back actions and never sets
// the busy flag. `onChanged` observers hear of every change of what it
// publishes. Main executor only.
class NativeWorkbenchDetailModel {
 public:
  enum class State {
    // No stack and nothing retained: nothing shows.
    empty,
    // A stack is open; its top layer is interactive.
    open,
    // The stack was closed: the last one stays drawn, inert, while the
    // host slides it out.
    closing,
  };

  NativeWorkbenchDetailModel(NativeDetailStore& store, Executor& main);
  ~NativeWorkbenchDetailModel();
  NativeWorkbenchDetailModel(const NativeWorkbenchDetailModel&) = delete;
  NativeWorkbenchDetailModel& operator=(const NativeWorkbenchDetailModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // --- Lifecycle ---
  // The view came on screen: keeps the open stack and runs the focus task.
  void appear();
  // The view left the screen: cancels the focus task.
  void disappear();

  // --- State ---
  const std::vector<NativeWorkbenchDetail>& retainedPath() const noexcept { return retainedPath_; }
  // The depth of the layer whose Back button holds keyboard focus.
  const std::optional<std::size_t>& focusedReturnDepth() const noexcept { return focusedReturnDepth_; }
  // Raised each time the focus task gives a Back button the focus, so a
  // view moves the focus once per navigation, also when the new top layer
  // lies at the depth of the old one.
  std::uint64_t focusRevision() const noexcept { return focusRevision_; }
  // The open stack, else the retained one: what is drawn.
  const std::vector<NativeWorkbenchDetail>& visiblePath() const;
  State state() const;
  // The data source the layers belong to: the view keys the whole stack by
  // it, so a new source rebuilds every layer and page with fresh state.
  std::int64_t dataGeneration() const noexcept { return dataGeneration_; }

  // --- What the view shows ---
  std::vector<NativeWorkbenchDetailLayer> layers(bool reduceMotion) const;
  // The whole stack takes clicks and is exposed to accessibility only while
  // it is open.
  bool interactive() const;
  // The back-one-level button, from the second layer on.
  bool showsBackOneLevel() const { return visiblePath().size() >= 2; }
  // Every header row is disabled while a page is busy.
  bool headerEnabled() const;

  // --- Actions ---
  // Back: closes the whole stack; nothing while a page is busy.
  void close();
  // Back one level (the navigation ignores it while busy).
  void backOneLevel();
  // The exit command (Escape): one level back from two or more layers,
  // else closes the stack unless a page is busy.
  void exitCommand();

  // The focus task, callable on its own.
  Task<void> moveFocus();

 private:
  void pathChanged(const std::vector<NativeWorkbenchDetail>& path);
  void restartFocus();
  void storeWillChange();
  void sync();
  void changed();

  NativeDetailStore& store_;
  NativeWorkbenchNavigation& navigation_;
  Executor& main_;
  std::vector<NativeWorkbenchDetail> retainedPath_;
  std::optional<std::size_t> focusedReturnDepth_;
  std::uint64_t focusRevision_ = 0;
  std::int64_t dataGeneration_ = 0;
  bool onScreen_ = false;
  bool syncPosted_ = false;
  TaskHandle<void> focus_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  ObserverSubscription pathSubscription_;
  ObserverSubscription busySubscription_;
  Liveness liveness_;
};

}  // namespace kw
