#pragma once

class QQmlEngine;
class QQuickWidget;

namespace kw {

class Executor;
class NativeDeveloperStore;

// Makes the developer tools' QML module, Kelwick.DevTools, importable by
// an engine.
void prepareDevToolsEngine(QQmlEngine& engine);

// Gives the settings window's sheets their developer tools over `store`:
// the context property "developerTools" of `view`. The store and the
// executor outlive the view.
void installDeveloperTools(QQuickWidget& view, NativeDeveloperStore& store, Executor& main);

}  // namespace kw
