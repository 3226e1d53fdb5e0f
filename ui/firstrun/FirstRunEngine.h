#pragma once

class QQmlEngine;

namespace kw {

// Makes the first-run QML module, Kelwick.FirstRun, importable by an engine
// that already knows the design system's, and gives it the sprite provider.
void prepareFirstRunEngine(QQmlEngine& engine);

}  // namespace kw
