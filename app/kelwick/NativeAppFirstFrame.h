#pragma once

#include <filesystem>

#include "support/async/Clock.h"

namespace kw {

class NativePetView;

// Writes "startup.first_frame" to the profile's "debug.log" once, when the
// character's first frame has been painted, with "durationMs" since
// `started` (the process's start): how long the user waited for the
// character. Start-up timing is read from the log.
void reportFirstFrame(NativePetView& view, const std::filesystem::path& profile, Clock::TimePoint started,
                      const Clock& clock = Clock::system());

}  // namespace kw
