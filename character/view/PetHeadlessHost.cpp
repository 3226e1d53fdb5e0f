#include "character/view/PetHeadlessHost.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "services/NativeFailureReport.h"

namespace kw {

int PetHeadlessHost::localHour() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour;
}

void PetHeadlessHost::systemLog(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void PetHeadlessHost::recordFailure(std::string_view event, const std::exception_ptr& error, std::string_view stage,
                                    std::string_view level, bool report) {
  NativeFailureReport::record(event, error, stage, level, report);
}

void PetHeadlessHost::present(const std::uint8_t* pixels, int width, int height, int stride, const KWRigRect&) {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  image_.resize(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(image_.data() + row * y, pixels + static_cast<std::size_t>(stride) * y, row);
  presented_ += 1;
}

}  // namespace kw
