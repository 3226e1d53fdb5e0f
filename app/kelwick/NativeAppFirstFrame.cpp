#include "app/kelwick/NativeAppFirstFrame.h"

#include <QPointer>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <memory>

#include "support/log/NativeRuntimeLog.h"
#include "ui/pet/NativePetView.h"

namespace kw {

void reportFirstFrame(NativePetView& view, const std::filesystem::path& profile, Clock::TimePoint started,
                      const Clock& clock) {
  auto reported = std::make_shared<bool>(false);
  QPointer<NativePetView> guard(&view);
  view.setOnPresent([guard, reported, profile, started, &clock] {
    if (*reported || !guard) return;
    *reported = true;
    // A frame is handed over before it is painted: the report waits for
    // the paint that the view has already asked for.
    QTimer::singleShot(0, guard.data(), [profile, started, &clock] {
      const auto elapsed = std::chrono::duration<double, std::milli>(clock.now() - started).count();
      NativeRuntimeLog(profile, "debug.log")
          .write("info", "startup.first_frame", {{"durationMs", static_cast<std::int64_t>(std::llround(elapsed))}});
    });
  });
}

}  // namespace kw
