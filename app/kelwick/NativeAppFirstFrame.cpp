#include "app/kelwick/NativeAppFirstFrame.h"

#include <QEvent>
#include <QObject>
#include <cmath>
#include <cstdint>

#include "support/async/Executor.h"
#include "support/log/NativeRuntimeLog.h"
#include "ui/pet/NativePetView.h"

namespace kw {

namespace {

// Watches the view's paints: the first one after a frame was handed over
// puts the character on the screen. The report waits one more turn of the
// loop (a turn of the main executor), which sends the painted pixels to the
// display first.
class FirstFrameWatch final : public QObject {
 public:
  FirstFrameWatch(NativePetView& view, std::filesystem::path profile, Clock::TimePoint started, Executor& executor)
      : QObject(&view), profile_(std::move(profile)), started_(started), executor_(executor) {
    view.setOnPresent([this] { presented_ = true; });
    view.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && presented_ && !reported_) {
      reported_ = true;
      watched->removeEventFilter(this);
      // Nothing of the watch is used later: the view may be gone by then.
      executor_.post([profile = profile_, started = started_, &executor = executor_] {
        const auto elapsed = std::chrono::duration<double, std::milli>(executor.now() - started).count();
        NativeRuntimeLog(profile, "debug.log")
            .write("info", "startup.first_frame", {{"durationMs", static_cast<std::int64_t>(std::llround(elapsed))}});
      });
    }
    return false;
  }

 private:
  std::filesystem::path profile_;
  Clock::TimePoint started_;
  Executor& executor_;
  bool presented_ = false;
  bool reported_ = false;
};

}  // namespace

void reportFirstFrame(NativePetView& view, const std::filesystem::path& profile, Clock::TimePoint started,
                      Executor& executor) {
  // Owned by the view.
  new FirstFrameWatch(view, profile, started, executor);
}

}  // namespace kw
