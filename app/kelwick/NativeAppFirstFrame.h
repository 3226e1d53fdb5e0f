#pragma once

#include <filesystem>

#include "support/async/Clock.h"

namespace kw {

class Executor;
class NativePetView;

// Writes "startup.first_frame" to the profile's "debug.log" once, when the
// character's first frame has been painted, with "durationMs" since
// `started` (the process's start): how long the user waited for the
// character. Start-up timing is read from the log. `executor` is the main
// one, whose clock `started` is of.
void reportFirstFrame(NativePetView& view, const std::filesystem::path& profile, Clock::TimePoint started,
                      Executor& executor);

}  // namespace kw
