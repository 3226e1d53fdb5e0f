#pragma once

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <QtQml/qqmlregistration.h>

#include "app/workbench/NativeWorkbenchPageCacheModel.h"

namespace kw {

class QmlWorkbench;

// The kept pages of the workbench shell: it builds each tab's page once from
// its component, keeps the pages it hides (alive, but out of input and
// accessibility), and lays the detail layer over the home page, sliding it
// in from the right and out again. What to show and when a slide ends is
// the page cache model's; this item only does it.
//
// Pages are built from `homePage`, `chatPage` and `detailPage`. A page that
// declares a `pageAccessible` property is told whether it is exposed to
// accessibility (the workbench's page frame hides itself from it then).
class WorkbenchPageHost : public QQuickItem, private NativeWorkbenchPageHost {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* workbench READ workbench WRITE setWorkbench NOTIFY workbenchChanged)
  Q_PROPERTY(QQmlComponent* homePage MEMBER homePage_)
  Q_PROPERTY(QQmlComponent* chatPage MEMBER chatPage_)
  Q_PROPERTY(QQmlComponent* detailPage MEMBER detailPage_)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  // How many pages (the detail layer included) have been built; for tests
  // and the benchmark.
  Q_PROPERTY(int builtCount READ builtCount NOTIFY builtCountChanged)

 public:
  explicit WorkbenchPageHost(QQuickItem* parent = nullptr);
  ~WorkbenchPageHost() override;

  QObject* workbench() const;
  void setWorkbench(QObject* workbench);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);
  int builtCount() const { return builtCount_; }

  // The page of a tab ("todo", "brannock") and the detail layer, when built.
  Q_INVOKABLE QQuickItem* page(const QString& tab) const;
  Q_INVOKABLE QQuickItem* detailLayer() const { return detail_; }
  const NativeWorkbenchPageCacheModel* model() const { return model_.get(); }

 Q_SIGNALS:
  void workbenchChanged();
  void reduceMotionChanged();
  void builtCountChanged();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void update();
  QQuickItem* create(QQmlComponent* component, const char* name);
  void place(QQuickItem* item, bool shown, bool inputAndAccessible);
  void dropFocusIn(QQuickItem* item);
  void step();

  // NativeWorkbenchPageHost
  void buildPage(NativeWorkbenchTab tab) override;
  void buildDetail() override;
  void removeAll() override;
  void layout(const NativeWorkbenchPageLayout& layout) override;
  void slide(const std::optional<NativeWorkbenchSlide>& slide) override;
  void dropFocusInDetail() override;
  void dropFocusInPage(NativeWorkbenchTab tab) override;
  std::optional<NativeWorkbenchScrollOrigin> chatScrollOrigin() override;
  void restoreChatScroll(const NativeWorkbenchScrollOrigin& origin) override;

  QPointer<QmlWorkbench> workbench_;
  QQmlComponent* homePage_ = nullptr;
  QQmlComponent* chatPage_ = nullptr;
  QQmlComponent* detailPage_ = nullptr;
  bool reduceMotion_ = false;
  bool complete_ = false;
  int builtCount_ = 0;
  std::unique_ptr<NativeWorkbenchPageCacheModel> model_;
  std::map<NativeWorkbenchTab, QQuickItem*> pages_;
  QQuickItem* detail_ = nullptr;
  // Moves the sliding layer on every frame while a slide runs.
  QTimer frames_;
  QMetaObject::Connection changed_;
};

}  // namespace kw
