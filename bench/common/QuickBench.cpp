#include "bench/common/QuickBench.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdlib>

namespace kw {

QApplication& quickBenchApplication() {
  static int argc = 1;
  static char name[] = "kelwick-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

void pumpUntil(ManualExecutor& executor, const std::function<bool()>& until) {
  while (!until()) {
    executor.runUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

}  // namespace kw
