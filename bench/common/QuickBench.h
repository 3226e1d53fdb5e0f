#pragma once

#include <QApplication>
#include <functional>

#include "support/async/ManualExecutor.h"

namespace kw {

// The process's one QApplication, made on first use: Qt Quick draws with
// its software renderer (a display of the benchmark's own, no GPU), and
// GSettings keeps to memory.
QApplication& quickBenchApplication();

// Runs the executor's due work and Qt's events, in turns, until `until`
// holds.
void pumpUntil(ManualExecutor& executor, const std::function<bool()>& until);

}  // namespace kw
