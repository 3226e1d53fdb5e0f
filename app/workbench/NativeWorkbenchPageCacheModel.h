#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "store/NativeWorkbenchStore.h"
#include "store/navigation/NativeWorkbenchTab.h"
#include "support/async/Clock.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"

namespace kw {

// The horizontal slide of the detail layer: from one translation to another
// over `duration` seconds on a cubic Bézier curve, starting at `start`.
struct NativeWorkbenchSlide {
  double from = 0;
  double to = 0;
  Clock::TimePoint start{};
  double duration = 0;
  std::array<double, 4> curve{};
  // A slide out keeps its end value until its completion has run, so the
  // layer stays off screen until it is hidden.
  bool holdsEnd = false;

  // The translation presented at `now`.
  double value(Clock::TimePoint now) const;
  // Whether it still moves, or holds its end, at `now`.
  bool inFlight(Clock::TimePoint now) const;
  friend bool operator==(const NativeWorkbenchSlide&, const NativeWorkbenchSlide&) = default;
};

// The point of an easing curve through (0, 0), (x1, y1), (x2, y2), (1, 1)
// at progress `x` in [0, 1].
double cubicBezierEase(const std::array<double, 4>& curve, double x);

// A scroll position: the origin of a scroll view's visible area.
struct NativeWorkbenchScrollOrigin {
  double x = 0;
  double y = 0;
  friend bool operator==(const NativeWorkbenchScrollOrigin&, const NativeWorkbenchScrollOrigin&) = default;
};

// What the host applies after every layout pass.
struct NativeWorkbenchPageLayout {
  struct Page {
    NativeWorkbenchTab tab = NativeWorkbenchTab::todo;
    bool shown = false;
    // Exposed to accessibility (and so to input): the page on screen only.
    bool accessible = false;
    friend bool operator==(const Page&, const Page&) = default;
  };
  std::vector<Page> pages;  // in the order they were built
  bool detailBuilt = false;
  bool detailShown = false;
  bool detailAccessible = false;
  // A layer that slides out no longer takes clicks: they reach the page
  // under it.
  bool detailAcceptsInput = false;
  double width = 0;
  double height = 0;
  friend bool operator==(const NativeWorkbenchPageLayout&, const NativeWorkbenchPageLayout&) = default;
};

// The view side of the page cache: the item that builds the pages and the
// detail layer, shows them and animates the layer. The model decides; the
// host only does. Main executor only.
class NativeWorkbenchPageHost {
 public:
  virtual ~NativeWorkbenchPageHost();
  virtual void buildPage(NativeWorkbenchTab tab) = 0;
  // Builds the detail layer above the pages that exist at that moment.
  virtual void buildDetail() = 0;
  // Destroys every page and the detail layer.
  virtual void removeAll() = 0;
  virtual void layout(const NativeWorkbenchPageLayout& layout) = 0;
  // Starts the detail layer's slide; none removes its animation (the layer
  // then sits at translation 0).
  virtual void slide(const std::optional<NativeWorkbenchSlide>& slide) = 0;
  // Clear the keyboard focus when it lies inside the detail layer, or inside
  // the page of `tab`.
  virtual void dropFocusInDetail() = 0;
  virtual void dropFocusInPage(NativeWorkbenchTab tab) = 0;
  // The chat page's scroll position (its first scroll view), if it has one.
  virtual std::optional<NativeWorkbenchScrollOrigin> chatScrollOrigin() = 0;
  // Lays the chat page out and scrolls it back to `origin`.
  virtual void restoreChatScroll(const NativeWorkbenchScrollOrigin& origin) = 0;
};

// The kept pages of the workbench: one page per tab, built on first use and
// kept until the data source changes, and the detail layer over the home
// page, slid in from the right edge and out to it. Slide completions and
// scroll restores run later on the main executor, and each acts only while
// no newer transition has started. Main executor only.
class NativeWorkbenchPageCacheModel {
 public:
  NativeWorkbenchPageCacheModel(NativeWorkbenchPageHost& host, Executor& main);
  ~NativeWorkbenchPageCacheModel();
  NativeWorkbenchPageCacheModel(const NativeWorkbenchPageCacheModel&) = delete;
  NativeWorkbenchPageCacheModel& operator=(const NativeWorkbenchPageCacheModel&) = delete;

  // The bridge's update, on every change of the store, the navigation or
  // the selected tab: another store or data generation rebuilds every page,
  // then the pages are arranged for the tab and the detail stack.
  void update(NativeWorkbenchStore& store, NativeWorkbenchTab selectedTab, bool reduceMotion);
  void update(const void* owner, std::int64_t dataGeneration, NativeWorkbenchTab tab, bool detail,
              bool reduceMotion);

  void arrange(NativeWorkbenchTab tab, bool detail, bool reduceMotion);
  // Forgets every page and voids every pending completion and restore.
  void reset();
  // The host's size changed; a slide under way is abandoned.
  void resize(double width, double height);

  // --- State, for the host and for tests ---
  bool showingDetail() const noexcept { return showingDetail_; }
  bool detailEntering() const noexcept { return detailEntering_; }
  bool detailExiting() const noexcept { return detailExiting_; }
  const std::optional<NativeWorkbenchSlide>& slide() const noexcept { return slide_; }
  // The detail layer's translation presented now.
  double detailTranslation() const;
  const NativeWorkbenchPageLayout& layout() const noexcept { return layout_; }
  bool hasPage(NativeWorkbenchTab tab) const;

 private:
  void layoutWorkspace();
  void removeSlide();
  void complete(std::int64_t transition);
  void restore(std::int64_t transition);

  NativeWorkbenchPageHost& host_;
  Executor& main_;
  std::vector<NativeWorkbenchTab> pages_;
  std::map<NativeWorkbenchTab, bool> pageShown_;
  bool detailBuilt_ = false;
  bool detailAcceptsInput_ = false;
  std::optional<NativeWorkbenchTab> workspaceTab_;
  bool showingDetail_ = false;
  bool detailExiting_ = false;
  bool detailEntering_ = false;
  std::int64_t detailTransition_ = 0;
  bool brannockWasPresented_ = false;
  std::optional<NativeWorkbenchScrollOrigin> brannockViewport_;
  std::int64_t viewportTransition_ = 0;
  const void* owner_ = nullptr;
  std::int64_t dataGeneration_ = -1;
  double width_ = 0;
  double height_ = 0;
  // The detail layer's frame at the last layout pass.
  std::optional<std::pair<double, double>> detailFrame_;
  std::optional<NativeWorkbenchSlide> slide_;
  NativeWorkbenchPageLayout layout_;
  Liveness liveness_;
};

}  // namespace kw
