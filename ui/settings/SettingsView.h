#pragma once

#include <QQuickWidget>
#include <memory>

namespace kw {

class NativeSettingsNavigation;
class QmlSettingsRoot;

// The settings window's content: one QQuickWidget showing the root view
// over the settings navigation, watched by the UI probe. Its panes are not
// built yet: the root shows the selected pane's title and carries the row
// a caller asked for. The navigation outlives it.
class SettingsView final : public QQuickWidget {
 public:
  explicit SettingsView(NativeSettingsNavigation& navigation, QWidget* parent = nullptr);
  ~SettingsView() override;

  QmlSettingsRoot& root() { return *root_; }

 private:
  std::unique_ptr<QmlSettingsRoot> root_;
};

// Makes the settings window's QML module, Kelwick.Settings, and the design
// system's importable by an engine.
void prepareSettingsEngine(QQmlEngine& engine);

}  // namespace kw
