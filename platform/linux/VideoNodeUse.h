#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/DeviceUse.h"

namespace kw::platform {

// A camera is in use when another process holds one of the video capture
// nodes (`video*` in the device folder) open: a scan of the open
// descriptors under /proc. Processes whose descriptors this user may not
// read do not count.
class VideoNodeUse final : public DeviceUse {
 public:
  struct Roots {
    std::filesystem::path devices = "/dev";
    std::filesystem::path processes = "/proc";
  };
  // `ownPID`'s descriptors are skipped: a node this program holds is not
  // another program's use.
  explicit VideoNodeUse(Roots roots, pid_t ownPID = -1);
  VideoNodeUse();
  bool inUse() override;

 private:
  Roots roots_;
  pid_t ownPID_;
};

}  // namespace kw::platform
