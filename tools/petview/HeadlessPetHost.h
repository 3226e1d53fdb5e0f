#pragma once

#include <cstdio>
#include <ctime>

#include "character/view/PetViewHost.h"
#include "services/NativeFailureReport.h"

// The platform of a character view without a display: a view of a fixed
// size in no window, with no pointer nearby, motion not reduced; frames are
// drawn and counted but shown nowhere.
class HeadlessPetHost final : public kw::PetViewHost {
 public:
  HeadlessPetHost(double width, double height) : bounds_{0, 0, width, height} {}

  int presented = 0;

  NativePetView* view() override { return nullptr; }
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
  int localHour() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour;
  }
  void systemLog(std::string_view line) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
  void recordFailure(std::string_view event, const std::exception_ptr& error, std::string_view stage,
                     std::string_view level, bool report) override {
    kw::NativeFailureReport::record(event, error, stage, level, report);
  }
  void present(const std::uint8_t*, int, int, int) override { presented += 1; }

 private:
  NativeRect bounds_;
};
