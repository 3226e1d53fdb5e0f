#include "app/workbench/NativeWorkbenchPageCacheModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/design/NativeMotion.h"

namespace kw {

namespace {

double bezier(double a, double b, double t) {
  // One coordinate of the curve from 0 through a and b to 1.
  const double u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

Clock::Duration seconds(double value) {
  return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

double cubicBezierEase(const std::array<double, 4>& curve, double x) {
  if (!(x > 0)) return 0;
  if (x >= 1) return 1;
  // The x coordinate grows with t for control points inside [0, 1]: halve
  // the interval until it pins t down well below a pixel.
  double low = 0;
  double high = 1;
  for (int step = 0; step < 40; ++step) {
    const double middle = (low + high) / 2;
    if (bezier(curve[0], curve[2], middle) < x) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return bezier(curve[1], curve[3], (low + high) / 2);
}

double NativeWorkbenchSlide::value(Clock::TimePoint now) const {
  const double elapsed = std::chrono::duration<double>(now - start).count();
  const double progress = duration > 0 ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
  return from + (to - from) * cubicBezierEase(curve, progress);
}

bool NativeWorkbenchSlide::inFlight(Clock::TimePoint now) const {
  return holdsEnd || now < start + seconds(duration);
}

NativeWorkbenchPageHost::~NativeWorkbenchPageHost() = default;

NativeWorkbenchPageCacheModel::NativeWorkbenchPageCacheModel(NativeWorkbenchPageHost& host, Executor& main)
    : host_(host), main_(main) {}

NativeWorkbenchPageCacheModel::~NativeWorkbenchPageCacheModel() = default;

bool NativeWorkbenchPageCacheModel::hasPage(NativeWorkbenchTab tab) const {
  return std::find(pages_.begin(), pages_.end(), tab) != pages_.end();
}

double NativeWorkbenchPageCacheModel::detailTranslation() const {
  return slide_ ? slide_->value(main_.now()) : 0;
}

void NativeWorkbenchPageCacheModel::update(NativeWorkbenchStore& store, NativeWorkbenchTab selectedTab,
                                           bool reduceMotion) {
  const bool detail = !store.workbenchNavigation().detailPath().get().empty();
  update(&store, store.workbenchState().dataGeneration, selectedTab, detail, reduceMotion);
}

void NativeWorkbenchPageCacheModel::update(const void* owner, std::int64_t dataGeneration, NativeWorkbenchTab tab,
                                           bool detail, bool reduceMotion) {
  if (owner_ != owner || dataGeneration_ != dataGeneration) {
    reset();
    owner_ = owner;
    dataGeneration_ = dataGeneration;
  }
  arrange(tab, detail, reduceMotion);
}

void NativeWorkbenchPageCacheModel::reset() {
  host_.removeAll();
  pages_.clear();
  pageShown_.clear();
  detailBuilt_ = false;
  detailAcceptsInput_ = false;
  detailFrame_.reset();
  slide_.reset();
  workspaceTab_.reset();
  brannockWasPresented_ = false;
  brannockViewport_.reset();
  ++viewportTransition_;
  showingDetail_ = detailExiting_ = detailEntering_ = false;
  ++detailTransition_;
  layout_ = NativeWorkbenchPageLayout{};
}

void NativeWorkbenchPageCacheModel::removeSlide() {
  slide_.reset();
  host_.slide(std::nullopt);
}

void NativeWorkbenchPageCacheModel::arrange(NativeWorkbenchTab tab, bool detail, bool reduceMotion) {
  const bool changes = detail != showingDetail_;
  // A detail change that comes with a tab switch never slides.
  const bool animates = !reduceMotion && (!workspaceTab_ || *workspaceTab_ == tab);
  // A redraw that animates and changes nothing keeps the running transition.
  if (reduceMotion || changes || !animates) ++detailTransition_;
  const std::int64_t transition = detailTransition_;

  if (!detail && showingDetail_) host_.dropFocusInDetail();
  workspaceTab_ = tab;
  showingDetail_ = detail;
  if (changes) {
    detailExiting_ = animates && !detail;
    detailEntering_ = animates && detail;
  }
  if (!hasPage(tab)) {
    pages_.push_back(tab);
    host_.buildPage(tab);
  }
  if (detail && !detailBuilt_) {
    detailBuilt_ = true;
    host_.buildDetail();
  }
  if (detailBuilt_) detailAcceptsInput_ = detail;

  if (!animates) {
    if (slide_) removeSlide();
    detailExiting_ = detailEntering_ = false;
    layoutWorkspace();
    return;
  }
  layoutWorkspace();
  if (!changes || !detailBuilt_) return;

  const Clock::TimePoint now = main_.now();
  const double start = slide_ && slide_->inFlight(now) ? slide_->value(now) : (detail ? width_ : 0);
  const std::optional<NativeMotion::Animation> motion = NativeMotion::animation(NativeMotion::Kind::data, false);
  NativeWorkbenchSlide slide;
  slide.from = start;
  slide.to = detail ? 0 : width_;
  slide.start = now;
  slide.duration = motion->duration;
  slide.curve = motion->curve;
  slide.holdsEnd = !detail;
  slide_ = slide;
  host_.slide(slide_);
  main_.postAfter(seconds(slide.duration), [this, alive = liveness_.token(), transition] {
    if (alive) complete(transition);
  });
}

void NativeWorkbenchPageCacheModel::complete(std::int64_t transition) {
  // A newer transition, or a reset, made this completion stale.
  if (transition != detailTransition_) return;
  detailExiting_ = detailEntering_ = false;
  layoutWorkspace();
  if (slide_) removeSlide();
}

void NativeWorkbenchPageCacheModel::resize(double width, double height) {
  width_ = width;
  height_ = height;
  if (workspaceTab_) layoutWorkspace();
}

void NativeWorkbenchPageCacheModel::layoutWorkspace() {
  if (!workspaceTab_) return;
  const std::pair<double, double> bounds{width_, height_};
  if (detailBuilt_ && detailFrame_ != bounds && slide_ && slide_->inFlight(main_.now())) {
    // The window is being resized: the slide is abandoned and the final
    // state shows at once.
    ++detailTransition_;
    detailEntering_ = detailExiting_ = false;
    removeSlide();
  }

  NativeWorkbenchPageLayout layout;
  for (NativeWorkbenchTab tab : pages_) {
    const bool visible = tab == *workspaceTab_ && !showingDetail_;
    if (tab == NativeWorkbenchTab::brannock) {
      if (!visible && brannockWasPresented_) {
        brannockViewport_ = host_.chatScrollOrigin();
        ++viewportTransition_;
      } else if (visible && !brannockWasPresented_ && brannockViewport_) {
        const std::int64_t transition = ++viewportTransition_;
        main_.post([this, alive = liveness_.token(), transition] {
          if (alive) restore(transition);
        });
      }
      brannockWasPresented_ = visible;
    }
    NativeWorkbenchPageLayout::Page page{tab, visible, visible};
    if (!visible) {
      if (pageShown_[tab]) host_.dropFocusInPage(tab);
      // The home page stays under the layer that slides in over it.
      page.shown = tab == *workspaceTab_ && detailEntering_;
    }
    pageShown_[tab] = page.shown;
    layout.pages.push_back(page);
  }
  layout.detailBuilt = detailBuilt_;
  if (detailBuilt_) {
    layout.detailShown = showingDetail_ || detailExiting_;
    layout.detailAccessible = showingDetail_;
    layout.detailAcceptsInput = detailAcceptsInput_;
    detailFrame_ = bounds;
  }
  layout.width = width_;
  layout.height = height_;
  layout_ = layout;
  host_.layout(layout_);
}

void NativeWorkbenchPageCacheModel::restore(std::int64_t transition) {
  if (transition != viewportTransition_ || !brannockWasPresented_ || !brannockViewport_) return;
  host_.restoreChatScroll(*brannockViewport_);
}

}  // namespace kw
