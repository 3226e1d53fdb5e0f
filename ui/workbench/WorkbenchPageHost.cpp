#include "ui/workbench/WorkbenchPageHost.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <functional>

#include "store/NativeWorkbenchStore.h"
#include "support/async/Executor.h"
#include "ui/workbench/WorkbenchObjects.h"

namespace kw {
namespace {

bool isWithin(const QQuickItem* ancestor, const QQuickItem* item) {
  for (; item != nullptr; item = item->parentItem()) {
    if (item == ancestor) return true;
  }
  return false;
}

// The first scroll view met in a depth-first walk, the item itself first.
QQuickItem* firstScrollView(QQuickItem* item) {
  if (item->inherits("QQuickFlickable")) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = firstScrollView(child)) return found;
  }
  return nullptr;
}

}  // namespace

WorkbenchPageHost::WorkbenchPageHost(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemIsFocusScope);
  setClip(true);
  frames_.setInterval(16);
  QObject::connect(&frames_, &QTimer::timeout, this, [this] { step(); });
}

WorkbenchPageHost::~WorkbenchPageHost() {
  QObject::disconnect(changed_);
  // The model goes first: nothing it calls on the way out reaches a page.
  model_.reset();
}

QObject* WorkbenchPageHost::workbench() const { return workbench_; }

void WorkbenchPageHost::setWorkbench(QObject* workbench) {
  auto* typed = qobject_cast<QmlWorkbench*>(workbench);
  if (typed == workbench_) return;
  QObject::disconnect(changed_);
  model_.reset();
  removeAll();
  workbench_ = typed;
  if (workbench_) {
    model_ = std::make_unique<NativeWorkbenchPageCacheModel>(static_cast<NativeWorkbenchPageHost&>(*this), workbench_->executor());
    changed_ = QObject::connect(workbench_, &QmlWorkbench::changed, this, [this] { update(); });
  }
  Q_EMIT workbenchChanged();
  update();
}

void WorkbenchPageHost::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  Q_EMIT reduceMotionChanged();
  update();
}

void WorkbenchPageHost::componentComplete() {
  QQuickItem::componentComplete();
  complete_ = true;
  if (model_) model_->resize(width(), height());
  update();
}

void WorkbenchPageHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (model_ && newGeometry.size() != oldGeometry.size()) model_->resize(newGeometry.width(), newGeometry.height());
}

void WorkbenchPageHost::update() {
  if (!complete_ || !model_ || !workbench_) return;
  model_->update(workbench_->store(), workbench_->selected(), reduceMotion_);
}

QQuickItem* WorkbenchPageHost::page(const QString& tab) const {
  const auto parsed = nativeWorkbenchTab(tab.toStdString());
  if (!parsed) return nullptr;
  const auto found = pages_.find(*parsed);
  return found != pages_.end() ? found->second : nullptr;
}

QQuickItem* WorkbenchPageHost::create(QQmlComponent* component, const char* name) {
  if (component == nullptr) {
    qWarning("WorkbenchPageHost: no %s component", name);
    return nullptr;
  }
  QQmlContext* context = component->creationContext();
  if (context == nullptr) context = qmlContext(this);
  QObject* object = component->beginCreate(context);
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr) {
    qWarning("WorkbenchPageHost: the %s does not build: %s", name, qPrintable(component->errorString()));
    delete object;
    return nullptr;
  }
  item->setParentItem(this);
  item->setParent(this);
  component->completeCreate();
  ++builtCount_;
  Q_EMIT builtCountChanged();
  return item;
}

void WorkbenchPageHost::buildPage(NativeWorkbenchTab tab) {
  QQmlComponent* component = tab == NativeWorkbenchTab::brannock ? chatPage_ : homePage_;
  if (QQuickItem* item = create(component, tab == NativeWorkbenchTab::brannock ? "chat page" : "home page")) {
    item->setZ(0);
    pages_[tab] = item;
  }
}

void WorkbenchPageHost::buildDetail() {
  detail_ = create(detailPage_, "detail layer");
  if (detail_ != nullptr) {
    // Above every page, also those built after it.
    detail_->setZ(1);
    detail_->setVisible(false);
  }
}

void WorkbenchPageHost::removeAll() {
  frames_.stop();
  for (auto& [tab, item] : pages_) delete item;
  pages_.clear();
  delete detail_;
  detail_ = nullptr;
}

void WorkbenchPageHost::place(QQuickItem* item, bool shown, bool inputAndAccessible) {
  item->setVisible(shown);
  // A disabled item takes no pointer or key input: clicks reach what lies
  // under it. A hidden page takes none anyway and keeps the state it had:
  // turning a whole page off and on again re-evaluates everything in it
  // that follows its enabled state, the bulk of a tab switch's work.
  if (shown) item->setEnabled(inputAndAccessible);
  if (item->metaObject()->indexOfProperty("pageAccessible") >= 0) {
    item->setProperty("pageAccessible", inputAndAccessible);
  }
  item->setSize(QSizeF(width(), height()));
}

void WorkbenchPageHost::layout(const NativeWorkbenchPageLayout& layout) {
  for (const NativeWorkbenchPageLayout::Page& page : layout.pages) {
    const auto found = pages_.find(page.tab);
    if (found == pages_.end()) continue;
    place(found->second, page.shown, page.accessible);
    found->second->setOpacity(1);
  }
  if (detail_ != nullptr) {
    place(detail_, layout.detailShown, layout.detailAcceptsInput);
    if (detail_->metaObject()->indexOfProperty("pageAccessible") >= 0) {
      detail_->setProperty("pageAccessible", layout.detailAccessible);
    }
    step();
  }
}

void WorkbenchPageHost::step() {
  if (detail_ == nullptr || !model_) {
    frames_.stop();
    return;
  }
  detail_->setX(model_->detailTranslation());
  const auto& slide = model_->slide();
  if (!slide || !slide->inFlight(workbench_->executor().now())) frames_.stop();
}

void WorkbenchPageHost::slide(const std::optional<NativeWorkbenchSlide>& slide) {
  if (detail_ == nullptr) return;
  if (!slide) {
    frames_.stop();
    detail_->setX(0);
    return;
  }
  detail_->setX(slide->from);
  frames_.start();
}

void WorkbenchPageHost::dropFocusIn(QQuickItem* item) {
  QQuickWindow* quick = window();
  if (item == nullptr || quick == nullptr) return;
  QQuickItem* focused = quick->activeFocusItem();
  if (focused != nullptr && isWithin(item, focused)) {
    focused->setFocus(false);
    // The host keeps the focus, so no item of the hidden page holds it.
    forceActiveFocus(Qt::OtherFocusReason);
  }
}

void WorkbenchPageHost::dropFocusInDetail() { dropFocusIn(detail_); }

void WorkbenchPageHost::dropFocusInPage(NativeWorkbenchTab tab) {
  const auto found = pages_.find(tab);
  if (found != pages_.end()) dropFocusIn(found->second);
}

std::optional<NativeWorkbenchScrollOrigin> WorkbenchPageHost::chatScrollOrigin() {
  const auto found = pages_.find(NativeWorkbenchTab::brannock);
  if (found == pages_.end()) return std::nullopt;
  QQuickItem* scroll = firstScrollView(found->second);
  if (scroll == nullptr) return std::nullopt;
  return NativeWorkbenchScrollOrigin{scroll->property("contentX").toDouble(), scroll->property("contentY").toDouble()};
}

void WorkbenchPageHost::restoreChatScroll(const NativeWorkbenchScrollOrigin& origin) {
  const auto found = pages_.find(NativeWorkbenchTab::brannock);
  if (found == pages_.end()) return;
  found->second->ensurePolished();
  QQuickItem* scroll = firstScrollView(found->second);
  if (scroll == nullptr) return;
  scroll->ensurePolished();
  scroll->setProperty("contentX", origin.x);
  scroll->setProperty("contentY", origin.y);
}

}  // namespace kw
