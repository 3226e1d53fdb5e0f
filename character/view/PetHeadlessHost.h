#pragma once

#include <cstdint>
#include <vector>

#include "character/view/PetViewHost.h"

namespace kw {

// The platform of a character view without a display: a view of a fixed
// size in no window, no pointer nearby, motion not reduced, the system log
// on standard error and failures to the failure report. Presented frames
// are kept as the last image, as a window would hold them.
class PetHeadlessHost final : public PetViewHost {
 public:
  PetHeadlessHost(double width, double height) : bounds_{0, 0, width, height} {}

  // The last presented frame: premultiplied BGRA, top row first, packed.
  const std::vector<std::uint8_t>& image() const { return image_; }
  int presented() const { return presented_; }

  PetPresentation* view() override { return nullptr; }
  void setViewFrame(const NativeRect&) override {}
  NativeRect bounds() const override { return bounds_; }
  double backingScale() const override { return 1; }
  bool hasWindow() const override { return false; }
  NativePoint pointerLocation() const override { return {-1e6, -1e6}; }
  std::optional<NativePoint> viewPoint(const NativePoint&) const override { return std::nullopt; }
  std::optional<NativePoint> screenPoint(const NativePoint&) const override { return std::nullopt; }
  std::optional<NativePoint> windowOrigin() const override { return std::nullopt; }
  std::optional<NativeRect> visibleScreenFrame() const override { return std::nullopt; }
  bool childWindowVisible() const override { return false; }
  void observeWindowMoves(std::function<void()>) override {}
  bool reduceMotion() const override { return false; }
  int localHour() const override;
  void systemLog(std::string_view line) override;
  void recordFailure(std::string_view event, const std::exception_ptr& error, std::string_view stage,
                     std::string_view level, bool report) override;
  void present(const std::uint8_t* pixels, int width, int height, int stride, const KWRigRect& changed) override;

 private:
  NativeRect bounds_;
  std::vector<std::uint8_t> image_;
  int presented_ = 0;
};

}  // namespace kw
