#include "ui/design/UiProbe.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>
#include <vector>

namespace kw::UiProbe {
namespace {

// A window draws in bursts (a slide, a blinking cursor); the file is
// written once a burst has been quiet this long.
constexpr int kSettleMs = 120;

class Probe final : public QObject {
 public:
  explicit Probe(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    QObject::connect(&settle_, &QTimer::timeout, this, [] { write(); });
  }

  void watch(QQuickWidget& window) {
    windows_.emplace_back(&window);
    // A QQuickWidget renders on the main thread, so the signal arrives here;
    // queued all the same, so the write never runs inside a frame.
    QObject::connect(window.quickWindow(), &QQuickWindow::afterRendering, this, [this] { settle_.start(); },
                     Qt::QueuedConnection);
    window.installEventFilter(this);
    if (QWidget* top = window.window(); top != &window) top->installEventFilter(this);
  }

  QByteArray snapshot() {
    QJsonArray items;
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->isNull()) {
        it = windows_.erase(it);
        continue;
      }
      QQuickWidget* window = *it;
      ++it;
      if (!window->isVisible() || window->window()->isMinimized() || window->rootObject() == nullptr) continue;
      // From the scene's top: the root and, beside it, the overlay where
      // popups (sheets, menus) show.
      QQuickItem* top = window->quickWindow() ? window->quickWindow()->contentItem() : nullptr;
      collect(*window, top ? top : window->rootObject(), items);
    }
    QJsonObject root;
    root.insert(QStringLiteral("items"), items);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      // The rectangles are on the screen: a move redraws nothing but
      // changes them.
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowStateChange:
        settle_.start();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static void collect(QQuickWidget& window, QQuickItem* item, QJsonArray& into) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    if (!item->objectName().isEmpty()) {
      const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      const QPoint topLeft = window.mapToGlobal(scene.topLeft().toPoint());
      QJsonObject entry;
      entry.insert(QStringLiteral("window"), window.window()->windowTitle());
      entry.insert(QStringLiteral("objectName"), item->objectName());
      entry.insert(QStringLiteral("x"), topLeft.x());
      entry.insert(QStringLiteral("y"), topLeft.y());
      entry.insert(QStringLiteral("width"), qRound(scene.width()));
      entry.insert(QStringLiteral("height"), qRound(scene.height()));
      entry.insert(QStringLiteral("enabled"), item->isEnabled());
      // A masked field gives what it shows, never what was typed: the
      // file must not hold a secret in the clear.
      const QVariant echo = item->property("echoMode");
      const bool masked = echo.isValid() && echo.toInt() != 0;
      const QVariant text = item->property(masked ? "displayText" : "text");
      if (text.isValid()) entry.insert(QStringLiteral("text"), text.toString());
      const QVariant checked = item->property("checked");
      if (checked.isValid() && checked.typeId() == QMetaType::Bool) entry.insert(QStringLiteral("checked"), checked.toBool());
      into.append(entry);
    }
    for (QQuickItem* child : item->childItems()) collect(window, child, into);
  }

  std::vector<QPointer<QQuickWidget>> windows_;
  QTimer settle_;
};

QString probePath() { return qEnvironmentVariable("KELWICK_UI_PROBE"); }

Probe* probe(bool create) {
  static Probe* shared = nullptr;
  if (shared == nullptr && create) {
    // Goes with the application.
    shared = new Probe(qApp);
    QObject::connect(shared, &QObject::destroyed, [] { shared = nullptr; });
  }
  return shared;
}

}  // namespace

void watch(QQuickWidget& window) {
  if (probePath().isEmpty()) return;
  probe(true)->watch(window);
}

QByteArray snapshot() {
  Probe* shared = probe(false);
  return shared != nullptr ? shared->snapshot() : QByteArrayLiteral("{\"items\": []}\n");
}

void write() {
  const QString path = probePath();
  if (path.isEmpty()) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(snapshot());
  file.commit();
}

}  // namespace kw::UiProbe
