#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>

#include "app/kelwick/NativeWorkbenchWindow.h"

namespace kw {

class Executor;
class NativeReviewStore;
class ReviewView;

// The review window: made on the first request to show the review and kept
// for the rest of the process, so closing only hides it and the page cache
// survives until the next opening. It opens where it was last left (the
// frame file "native-client/review-frame.json") or centred on the primary
// screen at 1280 × 800, no smaller than 1100 × 720, and writes its frame
// after every move and resize while it is shown (not while minimised or
// full screen). Each activation calls `onBecomeKey` (the shell raises the
// store's review open revision, which makes the page load again). The store
// and the executor outlive it.
class NativeReviewWindow final : public QWidget {
 public:
  NativeReviewWindow(NativeReviewStore& store, Executor& main, std::filesystem::path profileRoot,
                     std::function<void()> onBecomeKey);
  ~NativeReviewWindow() override;

  // Called when the window is about to close.
  std::function<void()> onHide;
  ReviewView& view() { return *view_; }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void persistFrame();

  std::filesystem::path profileRoot_;
  std::function<void()> onBecomeKey_;
  ReviewView* view_ = nullptr;
  // Placing the window at creation writes nothing.
  bool placed_ = false;
  WorkAreaFit fit_;
};

}  // namespace kw
