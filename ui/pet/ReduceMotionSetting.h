#pragma once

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

 private:
  void* settings_ = nullptr;  // GSettings*, or null without the schema
};

}  // namespace kw
