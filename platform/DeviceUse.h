#pragma once

namespace kw::platform {

// Whether a capture device (the microphone, a camera) is in use. Asking can
// take a while (a round trip to the sound server, a scan of every process's
// open files), so callers ask on a queue of their own, one question at a
// time. Every failure (no server, no device, no access) answers false.
class DeviceUse {
 public:
  virtual ~DeviceUse() = default;
  virtual bool inUse() = 0;
  // Drops what the answers keep between questions (a connection to the
  // sound server); the next question makes it again.
  virtual void release() {}
};

}  // namespace kw::platform
