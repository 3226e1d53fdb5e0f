#include "app/kelwick/NativeAppFirstFrame.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cmath>
#include <cstdint>

#include "support/log/NativeRuntimeLog.h"
#include "ui/pet/NativePetView.h"

namespace kw {

namespace {

// Watches the view's paints: the first one after a frame was handed over
// puts the character on the screen. The report waits one more turn of the
// loop, which sends the painted pixels to the display first.
class FirstFrameWatch final : public QObject {
 public:
  FirstFrameWatch(NativePetView& view, std::filesystem::path profile, Clock::TimePoint started, const Clock& clock)
      : QObject(&view), profile_(std::move(profile)), started_(started), clock_(clock) {
    view.setOnPresent([this] { presented_ = true; });
    view.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && presented_ && !reported_) {
      reported_ = true;
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        const auto elapsed = std::chrono::duration<double, std::milli>(clock_.now() - started_).count();
        NativeRuntimeLog(profile_, "debug.log")
            .write("info", "startup.first_frame", {{"durationMs", static_cast<std::int64_t>(std::llround(elapsed))}});
      });
    }
    return false;
  }

 private:
  std::filesystem::path profile_;
  Clock::TimePoint started_;
  const Clock& clock_;
  bool presented_ = false;
  bool reported_ = false;
};

}  // namespace

void reportFirstFrame(NativePetView& view, const std::filesystem::path& profile, Clock::TimePoint started,
                      const Clock& clock) {
  // Owned by the view.
  new FirstFrameWatch(view, profile, started, clock);
}

}  // namespace kw
