#include "ui/review/ReviewView.h"

#include <QQmlContext>
#include <QQmlEngine>

#include "app/review/NativeReviewViewModel.h"
#include "ui/design/DesignEngine.h"
#include "ui/design/DesignObjects.h"
#include "ui/design/UiProbe.h"
#include "ui/review/ReviewObjects.h"

// Written by the build from the module's types.
void qml_register_types_Kelwick_Review();

namespace kw {

void prepareReviewEngine(QQmlEngine& engine) {
  prepareDesignEngine(engine);
  // The module lives in a static library: its registration is called here,
  // which also keeps the linker from dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_Review();
    return true;
  }();
  (void)registered;
}

ReviewView::ReviewView(NativeReviewStore& store, Executor& main, QWidget* parent)
    : QQuickWidget(parent),
      model_(std::make_unique<NativeReviewViewModel>(store, main)),
      view_(std::make_unique<QmlReviewView>(*model_)) {
  prepareReviewEngine(*engine());
  setResizeMode(QQuickWidget::SizeRootObjectToView);
  setClearColor(QmlBrannockTheme::color(QStringLiteral("paper")));
  rootContext()->setContextProperty(QStringLiteral("reviewView"), view_.get());
  setSource(QUrl(QStringLiteral("qrc:/Kelwick/Review/NativeReviewView.qml")));
  UiProbe::watch(*this);
  model_->start();
}

ReviewView::~ReviewView() {
  // The QML binds to the view object: the scene goes first.
  setSource(QUrl());
}

}  // namespace kw
