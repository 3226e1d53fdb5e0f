#pragma once

#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "app/firstrun/NativePermissionGuideKind.h"

class QQuickWidget;
class QWidget;

namespace kw {

class Executor;
class NativePermissionGuideStore;
class NativePermissionRecoveryState;

// The permission guide: one titled, closable window of 520 points across
// for the whole program, holding the guide for one permission. It is
// centred when it is made; while it is open every `show` keeps it where it
// is and fills it anew (title, level, a guide with fresh state that checks
// again). The microphone guide is 650 points high and stays above other
// windows, since the user goes back and forth between it and the voice
// button; the other kinds are normal windows at their content's height.
// Closing it (its close box, "完成" or "稍后") drops the window; the next
// `show` makes and centres a new one.
//
// The guide never moves behind other windows on its own: opening the
// system's settings opens nothing in front of it on this desktop.
//
// Main thread only; the store and the executor outlive it.
class NativePermissionGuideWindow {
 public:
  NativePermissionGuideWindow(NativePermissionGuideStore& store, Executor& main);
  ~NativePermissionGuideWindow();
  NativePermissionGuideWindow(const NativePermissionGuideWindow&) = delete;
  NativePermissionGuideWindow& operator=(const NativePermissionGuideWindow&) = delete;

  // Opens or refills the guide and brings it to the front.
  void show(NativePermissionGuideKind kind, bool resumeRecording);
  // The open window, or none.
  QWidget* window() const { return window_; }
  // The guide's state in the open window, or none (for tests).
  NativePermissionRecoveryState* guide() const { return state_.get(); }

  // Runs for every window made (the owner gives it its shortcuts).
  std::function<void(QWidget& window)> onWindowCreated;

 private:
  void fill(NativePermissionGuideKind kind, bool resumeRecording);
  void fitHeight();
  void closed();

  NativePermissionGuideStore& store_;
  Executor& main_;
  QPointer<QWidget> window_;
  QQuickWidget* view_ = nullptr;
  std::unique_ptr<NativePermissionRecoveryState> state_;
  bool microphone_ = false;
  QMetaObject::Connection activation_;
  QMetaObject::Connection heightWatch_;
};

}  // namespace kw
