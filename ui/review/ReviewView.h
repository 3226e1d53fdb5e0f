#pragma once

#include <QQuickWidget>
#include <memory>

namespace kw {

class Executor;
class NativeReviewStore;
class NativeReviewViewModel;
class QmlReviewView;

// The review window's content: one QQuickWidget showing the review page
// over its view model, watched by the UI probe. It owns the model, so the
// page cache lives as long as the window. The store and the executor
// outlive it.
class ReviewView final : public QQuickWidget {
 public:
  ReviewView(NativeReviewStore& store, Executor& main, QWidget* parent = nullptr);
  ~ReviewView() override;

  NativeReviewViewModel& model() { return *model_; }
  QmlReviewView& view() { return *view_; }

 private:
  std::unique_ptr<NativeReviewViewModel> model_;
  std::unique_ptr<QmlReviewView> view_;
};

// Makes the review window's QML module, Kelwick.Review, and the design
// system's importable by an engine.
void prepareReviewEngine(QQmlEngine& engine);

}  // namespace kw
