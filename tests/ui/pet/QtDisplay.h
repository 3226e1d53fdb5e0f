#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "tests/ui/pet/XServer.h"

namespace kwtest {

// One display and one Qt application for a whole test program: an Xvfb of
// its own, the xcb platform on it, and Qt Quick drawing on the CPU as the
// program does. The desktop's settings come from memory: a session bus
// started on this display would end the process when the display goes at
// tear-down. `prepare` runs before the application is made, `ready` after,
// `finish` once both have gone.
template <class Application>
class QtDisplay : public ::testing::Environment {
 public:
  // Made once and handed to gtest, which owns it.
  static QtDisplay& install(const char* name, std::function<void()> prepare = {}, std::function<void()> ready = {},
                            std::function<void()> finish = {}) {
    static QtDisplay* display = static_cast<QtDisplay*>(::testing::AddGlobalTestEnvironment(
        new QtDisplay(name, std::move(prepare), std::move(ready), std::move(finish))));
    return *display;
  }

  void SetUp() override {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    if (prepare_) prepare_();
    server_ = std::make_unique<XServer>();
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    application_ = std::make_unique<Application>(argc_, argv_);
    if (ready_) ready_();
  }
  void TearDown() override {
    application_.reset();
    server_.reset();
    if (finish_) finish_();
  }
  XServer& server() { return *server_; }

 private:
  QtDisplay(const char* name, std::function<void()> prepare, std::function<void()> ready, std::function<void()> finish)
      : name_(name), prepare_(std::move(prepare)), ready_(std::move(ready)), finish_(std::move(finish)) {
    argv_[0] = name_.data();
  }

  std::string name_;
  std::function<void()> prepare_;
  std::function<void()> ready_;
  std::function<void()> finish_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<XServer> server_;
  std::unique_ptr<Application> application_;
};

// Runs Qt's event loop, with `step` (the models' executor) before each look,
// until `until` holds, at most `limitMs` of real time. True when it held.
inline bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& until, int limitMs = 10000) {
  step();
  if (until()) return true;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    step();
    if (until()) QCoreApplication::exit(1);
  });
  poll.start(5);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  limit.start(limitMs);
  QCoreApplication::exec();
  return until();
}

// Runs xdotool on the display to its end, the event loop running meanwhile.
inline void runXdotool(const std::function<void()>& step, const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  pumpUntil(step, [&] { return process.state() == QProcess::NotRunning; }, 20000);
  EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
}

// Lets the layout and the frames settle before the pointer goes anywhere.
inline void settleFrames(const std::function<void()>& step) {
  QTimer wait;
  wait.setSingleShot(true);
  wait.start(150);
  pumpUntil(step, [&] { return !wait.isActive(); });
}

// The UI probe's file of a test program's own: named in KELWICK_UI_PROBE
// before the application is made (the display's `prepare`), read by the
// tests, removed at the end (its `finish`).
class ProbeFile {
 public:
  void create(const char* name) {
    std::string pattern = std::string("/tmp/kw-") + name + "-probe-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    path_ = pattern;
    ::setenv("KELWICK_UI_PROBE", path_.c_str(), 1);
  }
  void remove() const { ::unlink(path_.c_str()); }

  // The items the probe wrote last; none while the file cannot be read.
  QJsonArray items() const {
    QFile file(QString::fromStdString(path_));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("items")).toArray();
  }
  // The first item named `name` for which `ready` holds.
  std::optional<QJsonObject> find(const QString& name, const std::function<bool(const QJsonObject&)>& ready = {}) const {
    for (const QJsonValue& value : items()) {
      const QJsonObject item = value.toObject();
      if (item.value(QStringLiteral("objectName")).toString() == name && (!ready || ready(item))) return item;
    }
    return std::nullopt;
  }
  // The centre of a listed item, in screen coordinates.
  static QPoint centre(const QJsonObject& item) {
    return {item.value(QStringLiteral("x")).toInt() + item.value(QStringLiteral("width")).toInt() / 2,
            item.value(QStringLiteral("y")).toInt() + item.value(QStringLiteral("height")).toInt() / 2};
  }

 private:
  std::string path_;
};

}  // namespace kwtest
