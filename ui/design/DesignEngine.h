#pragma once

class QQmlEngine;

namespace kw {

// Makes the design system's QML module, Kelwick.Design, importable by an
// engine: its types are registered once per process and the engine finds
// its files among the program's compiled-in resources.
void prepareDesignEngine(QQmlEngine& engine);

}  // namespace kw
