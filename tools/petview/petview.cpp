// kelwick-petview: shows the shipped character in its window (or without a
// display), for looking at it, measuring it and testing it.
#include <unistd.h>

#include <xcb/xcb.h>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "character/view/PetHeadlessHost.h"
#include "character/view/PetRenderer.h"
#include "services/ProcessMetrics.h"
#include "support/async/ManualExecutor.h"
#include "support/async/RunLoopExecutor.h"
#include "support/json/JSON.h"
#include "tools/petview/PetViewOptions.h"
#include "ui/pet/NativePetView.h"
#include "ui/pet/PetWindow.h"
#include "ui/qt/QtMainExecutor.h"

namespace {

using kw::JSONValue;
using kw::NativePetView;
using kw::PetViewOptions;
using kw::PetWindow;

// The window: the character at the chosen scale fills most of it.
constexpr int kViewWidth = 280;
constexpr int kViewHeight = 360;

void printLine(JSONValue::Object object) {
  const std::string line = kw::writeJSON(JSONValue(std::move(object)));
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Debug-level events (a frame rate change, each glance) can come many a
// second: printed only when asked for.
void printEvent(const kw::NativePetBodyEvent& event, bool verbose) {
  if (!verbose && event.level == "debug") return;
  JSONValue::Object line = event.fields();
  line["event"] = event.event;
  line["level"] = event.level;
  printLine(std::move(line));
}

// While a model is revived the model core prints its banner to standard
// output, which carries JSON lines here: the banner goes to standard error.
class BannerToStandardError {
 public:
  BannerToStandardError() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~BannerToStandardError() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  BannerToStandardError(const BannerToStandardError&) = delete;
  BannerToStandardError& operator=(const BannerToStandardError&) = delete;

 private:
  int saved_ = -1;
};

double processCPUSeconds() {
  KWProcessMetrics metrics{};
  if (KWReadProcessMetrics(static_cast<std::int32_t>(::getpid()), &metrics) != 0) return NAN;
  return metrics.cpuMs / 1000;
}

// How frames are paced: by the view's own timer on the real clock, or, with
// a fixed step, by this program on virtual clocks (each tick moves them by
// the step, then draws one frame).
class FramePacer {
 public:
  FramePacer(const PetViewOptions& options, kw::Executor& realExecutor) : options_(options), real_(realExecutor) {
    if (options.fixedStep) {
      virtualClock_ = std::make_unique<kw::VirtualClock>();
      virtualExecutor_ = std::make_unique<kw::ManualExecutor>(*virtualClock_);
    }
  }

  bool fixed() const { return virtualExecutor_ != nullptr; }
  kw::Executor& viewExecutor() { return fixed() ? *virtualExecutor_ : real_; }

  void start(kw::PetRenderer& view, bool onScreen) {
    view_ = &view;
    onScreen_ = onScreen;
    if (fixed()) schedule();
  }

  void stop(kw::PetRenderer& view) {
    if (!fixed()) {
      view.setVisible(false);
      return;
    }
    stopped_ = true;
    if (tick_ != 0) real_.cancelTimer(tick_);
    tick_ = 0;
  }

 private:
  void schedule() {
    // Paced in real time at the view's rate, except off screen without a
    // measurement, where frames run back to back.
    const bool paced = onScreen_ || options_.measure;
    const auto interval = std::chrono::nanoseconds(1'000'000'000LL / std::max(view_->fps(), 1));
    tick_ = real_.postAfter(paced ? interval : std::chrono::nanoseconds(0), [this] {
      tick_ = 0;
      if (stopped_) return;
      const double step = *options_.fixedStep;
      virtualExecutor_->advance(std::chrono::duration_cast<kw::Clock::Duration>(std::chrono::duration<double>(step)));
      schedule();
      view_->renderFrame(static_cast<float>(step), !onScreen_);
    });
  }

  const PetViewOptions& options_;
  kw::Executor& real_;
  std::unique_ptr<kw::VirtualClock> virtualClock_;
  std::unique_ptr<kw::ManualExecutor> virtualExecutor_;
  kw::PetRenderer* view_ = nullptr;
  bool onScreen_ = false;
  bool stopped_ = false;
  kw::Executor::TimerId tick_ = 0;
};

// One run: settings applied, frames counted, drawing stopped after
// --frames, the measurement, the snapshot and the output lines.
class PetViewRun {
 public:
  PetViewRun(const PetViewOptions& options, kw::PetRenderer& view, FramePacer& pacer, kw::Executor& real,
             std::function<void(int)> quit)
      : options_(options), view_(view), pacer_(pacer), real_(real), quit_(std::move(quit)) {}

  // What finishing drawing does before it reports, on screen: the last
  // frame reaches the window.
  std::function<void()> beforeStopped;
  JSONValue::Object windowFacts;

  void start(bool onScreen) {
    view_.setOnBodyEvent(
        [verbose = options_.verbose](const kw::NativePetBodyEvent& event) { printEvent(event, verbose); });
    view_.setOnFrame([this] { frameDrawn(); });
    if (options_.fps) view_.setRenderFPS(*options_.fps);
    if (options_.adaptive) view_.setAdaptiveRendering();
    view_.setUserAway(options_.away);
    if (options_.measure) {
      measureStart_ = std::chrono::steady_clock::now();
      cpuStart_ = processCPUSeconds();
      real_.postAfter(std::chrono::duration_cast<kw::Clock::Duration>(std::chrono::duration<double>(*options_.measure)),
                      [this] { measured(); });
    }
    if (options_.diagnostics) scheduleDiagnostics();
    pacer_.start(view_, onScreen);
  }

  // The run is over (the window was closed): a snapshot not written yet
  // is written now.
  void finish() {
    if (!snapshotWritten_) writeSnapshot();
  }

  // The run's status given the one it ended with: a snapshot asked for
  // and not written fails the run.
  int status(int ended) const { return ended == 0 && snapshotFailed_ ? 1 : ended; }

 private:
  void frameDrawn() {
    frames_ += 1;
    if (options_.frames && frames_ == *options_.frames) real_.post([this] { finishDrawing(); });
  }

  void finishDrawing() {
    pacer_.stop(view_);
    drawing_ = false;
    writeSnapshot();
    if (beforeStopped) beforeStopped();
    JSONValue::Object line = windowFacts;
    line["event"] = "petview.stopped";
    line["frames"] = static_cast<std::int64_t>(frames_);
    printLine(std::move(line));
    if (options_.diagnostics) printDiagnostics();
    // Without a display there is nothing left to look at; a measurement
    // still running ends the program itself.
    if (options_.offscreen && !options_.measure) quit_(0);
  }

  void measured() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - measureStart_).count();
    const double cpu = processCPUSeconds() - cpuStart_;
    printLine({{"event", "petview.measure"},
               {"seconds", seconds},
               {"frames", static_cast<std::int64_t>(frames_)},
               {"framesPerSecond", frames_ / seconds},
               {"fps", view_.fps()},
               {"cpuSeconds", cpu},
               {"cpuShare", cpu / seconds}});
    if (!snapshotWritten_) writeSnapshot();
    quit_(0);
  }

  void writeSnapshot() {
    if (!options_.snapshot) return;
    snapshotWritten_ = true;
    if (!view_.saveSnapshot(*options_.snapshot)) {
      snapshotFailed_ = true;
      std::fprintf(stderr, "kelwick-petview: could not write the snapshot %s\n", options_.snapshot->c_str());
    }
  }

  void printDiagnostics() {
    printLine({{"event", "petview.diagnostics"}, {"diagnostics", JSONValue(view_.diagnostics())}});
  }

  void scheduleDiagnostics() {
    real_.postAfter(std::chrono::seconds(1), [this] {
      if (!drawing_) return;
      printDiagnostics();
      scheduleDiagnostics();
    });
  }

  const PetViewOptions& options_;
  kw::PetRenderer& view_;
  FramePacer& pacer_;
  kw::Executor& real_;
  std::function<void(int)> quit_;
  long frames_ = 0;
  bool drawing_ = true;
  bool snapshotWritten_ = false;
  bool snapshotFailed_ = false;
  std::chrono::steady_clock::time_point measureStart_;
  double cpuStart_ = 0;
};

// Drags of the window carry the character; a click touches it.
class DragHandler final : public QObject {
 public:
  DragHandler(QWidget* window, kw::PetRenderer& view) : window_(window), view_(view) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        pressed_ = true;
        moved_ = false;
        pressAt_ = mouse->globalPosition().toPoint();
        // Where the window is, from the press itself: both positions come
        // from the same pointer event, whereas the window's own idea of its
        // position can still be that of its frame when the window manager
        // has just taken it in.
        windowAt_ = pressAt_ - static_cast<QWidget*>(watched)->mapTo(window_, mouse->position().toPoint());
        return true;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_) break;
        const QPoint delta = mouse->globalPosition().toPoint() - pressAt_;
        if (!moved_ && delta.manhattanLength() >= QApplication::startDragDistance()) {
          moved_ = true;
          view_.setDragging(true);
        }
        if (moved_) window_->move(windowAt_ + delta);
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressed_) break;
        pressed_ = false;
        if (moved_) {
          view_.setDragging(false);
        } else {
          view_.playBeat("touch");
        }
        return true;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
  kw::PetRenderer& view_;
  bool pressed_ = false;
  bool moved_ = false;
  QPoint pressAt_;
  QPoint windowAt_;
};

// One round trip to the X server, so that what Qt sent (the last frame) has
// been handled before anyone is told it is there.
void syncWithDisplay() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

int runOffscreen(const PetViewOptions& options, const std::filesystem::path& presentation) {
  kw::RunLoopExecutor loop;
  FramePacer pacer(options, loop);
  kw::PetHeadlessHost host(kViewWidth, kViewHeight);
  kw::PetRendererEnvironment environment;
  environment.host = &host;
  environment.executor = &pacer.viewExecutor();
  environment.externalFrameTimer = pacer.fixed();
  std::unique_ptr<kw::PetRenderer> view;
  {
    BannerToStandardError banner;
    view = kw::makePetRenderer({0, 0, kViewWidth, kViewHeight}, presentation, options.scale, environment);
  }
  if (view->rendererError()) {
    std::fprintf(stderr, "kelwick-petview: %s\n", view->rendererStatus().c_str());
    return 1;
  }
  int status = 0;
  PetViewRun run(options, *view, pacer, loop, [&](int code) {
    status = code;
    loop.stop();
  });
  run.start(false);
  loop.run();
  run.finish();
  view->shutdown();
  return run.status(status);
}

int runOnScreen(int argc, char** argv, const PetViewOptions& options, const std::filesystem::path& presentation) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kelwick-petview");
  kw::QtMainExecutor executor;
  FramePacer pacer(options, executor);

  PetWindow window;
  window.setWindowTitle("Kelwick");
  NativePetView::Options viewOptions;
  viewOptions.executor = &pacer.viewExecutor();
  viewOptions.externalFrameTimer = pacer.fixed();
  NativePetView* petView = nullptr;
  {
    BannerToStandardError banner;
    petView = new NativePetView({0, 0, kViewWidth, kViewHeight}, presentation, options.scale, viewOptions, &window);
  }
  window.setContent(petView);
  window.resize(kViewWidth, kViewHeight);
  kw::PetRenderer& view = petView->renderer();
  if (view.rendererError()) {
    std::fprintf(stderr, "kelwick-petview: %s\n", view.rendererStatus().c_str());
    return 1;
  }
  DragHandler drag(&window, view);
  petView->installEventFilter(&drag);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window.move(area.x() + (area.width() - kViewWidth) * 3 / 4, area.y() + (area.height() - kViewHeight) / 2);
  }
  window.show();
  printLine({{"event", "petview.window"},
             {"window", static_cast<std::int64_t>(window.winId())},
             {"x", window.x()},
             {"y", window.y()},
             {"width", window.width()},
             {"height", window.height()}});

  int status = 0;
  PetViewRun run(options, view, pacer, executor, [&](int code) {
    status = code;
    QCoreApplication::exit(code);
  });
  run.windowFacts = {{"window", static_cast<std::int64_t>(window.winId())}};
  run.beforeStopped = [petView] {
    petView->repaint();
    syncWithDisplay();
  };
  run.start(true);
  const int result = QApplication::exec();
  run.finish();
  view.shutdown();
  return run.status(status != 0 ? status : result);
}

}  // namespace

int main(int argc, char** argv) {
  PetViewOptions options;
  try {
    options = PetViewOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "kelwick-petview: %s\n%s", error.what(), PetViewOptions::usage());
    return 2;
  }
  if (options.help) {
    std::fputs(PetViewOptions::usage(), stdout);
    return 0;
  }
  const std::filesystem::path presentation =
      options.presentation ? *options.presentation : NativePetView::presentationBesideProgram(argv[0]);
  if (options.offscreen) return runOffscreen(options, presentation);
  return runOnScreen(argc, argv, options, presentation);
}
