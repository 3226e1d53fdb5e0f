#pragma once

#include <functional>

namespace kw {

// The desktop's reduce-motion choice on Linux: GNOME's "enable-animations"
// of "org.gnome.desktop.interface" switched off. Read through GIO when that
// schema is installed; without it motion is never reduced.
class ReduceMotionSetting {
 public:
  ReduceMotionSetting();
  ~ReduceMotionSetting();
  ReduceMotionSetting(const ReduceMotionSetting&) = delete;
  ReduceMotionSetting& operator=(const ReduceMotionSetting&) = delete;

  // The current value; the settings backend keeps it in memory, so this is
  // cheap enough to ask every frame.
  bool reduced() const;

  // Calls `changed` with the new value whenever the desktop's choice
  // changes while this object lives. The call comes from the GLib main
  // context this object was made on (the one Qt's event loop runs on the
  // main thread). One callback: a new one replaces the old. Never called
  // without the schema.
  void onChange(std::function<void(bool reduced)> changed);

 private:
  static void notify(void* settings, const char* key, void* self);
  void* settings_ = nullptr;  // GSettings*, or null without the schema
  unsigned long handler_ = 0;
  std::function<void(bool)> changed_;
};

}  // namespace kw
