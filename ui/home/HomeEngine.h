#pragma once

class QQmlEngine;

namespace kw {

// Makes the home page's QML module, Kelwick.Home, importable by an engine
// that already knows the design system's; the chat page's comes with it
// (the mood avatar and its image provider).
void prepareHomeEngine(QQmlEngine& engine);

}  // namespace kw
