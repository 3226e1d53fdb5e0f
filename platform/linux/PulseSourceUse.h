#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/DeviceUse.h"

namespace kw::platform {

// The microphone is in use when the sound server's default source is
// running: something records from it. Asks PulseAudio, or PipeWire's pulse
// server, which answers the same protocol. The connection is made at the
// first question and kept until `release()` or a failure; a question that
// gets no answer within `timeout` counts as not in use. No server is ever
// started.
class PulseSourceUse final : public DeviceUse {
 public:
  // `server` is an address as PULSE_SERVER takes it ("unix:/path"); the
  // client's own choice when empty.
  explicit PulseSourceUse(std::string server = "", std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));
  ~PulseSourceUse() override;
  PulseSourceUse(const PulseSourceUse&) = delete;
  PulseSourceUse& operator=(const PulseSourceUse&) = delete;

  bool inUse() override;
  void release() override;

 private:
  struct Connection;
  std::string server_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace kw::platform
