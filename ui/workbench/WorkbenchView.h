#pragma once

#include <QQuickWidget>
#include <memory>

#include "support/base/ObserverList.h"

namespace kw {

class Executor;
class NativeLanguage;
class NativeWorkbenchStore;
class QmlChatHost;
class QmlConnectHost;
class QmlDetailHost;
class QmlFirstRunHost;
class QmlHomeHost;
class QmlWorkbench;

// The workbench window's content: one QQuickWidget showing the root view
// over the store's workbench interface, with the workbench's models, its
// image provider and the UI probe. A store that also serves the first-run
// pages, the chat page, the home page and the detail pages (the program's
// does) gets them;
// another shows their placeholders. The store, the language and the executor outlive it.
class WorkbenchView final : public QQuickWidget {
 public:
  WorkbenchView(NativeWorkbenchStore& store, NativeLanguage& language, Executor& main, QWidget* parent = nullptr);
  ~WorkbenchView() override;

  QmlWorkbench& workbench() { return *workbench_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<QmlWorkbench> workbench_;
  std::unique_ptr<QmlFirstRunHost> firstRun_;
  std::unique_ptr<QmlConnectHost> connect_;
  std::unique_ptr<QmlChatHost> chat_;
  std::unique_ptr<QmlHomeHost> home_;
  std::unique_ptr<QmlDetailHost> detail_;
  ObserverSubscription quietSubscription_;
};

// Makes the workbench's QML module, Kelwick.Workbench, the first-run pages',
// the chat page's, the home page's and the design system's importable by an
// engine.
void prepareWorkbenchEngine(QQmlEngine& engine);

}  // namespace kw
