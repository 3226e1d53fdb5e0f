#include "features/sensing/NativeScreenCaptureKit.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "support/base/Base64.h"
#include "support/base/NativeError.h"

namespace {

[[noreturn]] void fail(const char* code) { throw kw::NativeError("device-unavailable", code); }

kw::JSONValue rect(double x, double y, double width, double height) {
  return kw::JSONValue::object({{"x", x}, {"y", y}, {"width", width}, {"height", height}});
}

}  // namespace

kw::JSONValue NativeScreenCaptureKit::encode(const NativeImageView& image, const kw::platform::ScreenRect& bounds,
                                             const NativePoint& cursor, std::uint32_t displayID,
                                             bool privacyExcluded, const PNGWriter& writePNG) {
  const std::int64_t W = image.width;
  const std::int64_t H = image.height;
  if (image.data == nullptr || W < 1 || H < 1) fail("capture_context_failed");

  const std::optional<NativePixelRect> region = NativeCursorCrop::region(
      W, H, bounds, cursor, [&image](std::int64_t x, std::int64_t y) { return image.luma(x, y); });
  const NativePixelRect crop = region.value_or(NativePixelRect{0, 0, W, H});
  if (crop.x < 0 || crop.y < 0 || crop.width < 1 || crop.height < 1 || crop.x + crop.width > W ||
      crop.y + crop.height > H) {
    fail("capture_crop_failed");
  }
  const NativeImageView cropped = image.cropped(crop.x, crop.y, crop.width, crop.height);

  const double s =
      std::min(maximumLongSide / static_cast<double>(std::max(crop.width, crop.height)), 1.0);
  const auto newWidth =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(static_cast<double>(crop.width) * s + 0.5)));
  const auto newHeight =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(static_cast<double>(crop.height) * s + 0.5)));
  // A region that needs no scaling is read where it lies.
  std::optional<NativeImage> scaledImage;
  if (newWidth != crop.width || newHeight != crop.height) scaledImage = nativeScaled(cropped, newWidth, newHeight);
  const NativeImageView scaled = scaledImage ? scaledImage->view() : cropped;

  const std::optional<std::string> visualHash = nativeVisualHash(scaled);
  const std::optional<std::string> displayHash = nativeVisualHash(image);
  if (!visualHash || !displayHash) fail("capture_hash_failed");

  const std::string png = writePNG ? writePNG(scaled) : nativePNG(scaled);
  if (png.empty()) fail("capture_encode_empty");
  if (png.size() > maximumPNGBytes) fail("capture_png_too_large");

  const double kx = static_cast<double>(W) / bounds.width;
  const double ky = static_cast<double>(H) / bounds.height;
  kw::JSONValue captureRegion;
  if (region) {
    captureRegion = kw::JSONValue::object({{"source", "cursor"},
                                           {"x", crop.x},
                                           {"y", crop.y},
                                           {"width", crop.width},
                                           {"height", crop.height}});
  }
  return kw::JSONValue::object({
      {"privacyExcluded", privacyExcluded},
      {"imageBase64", kw::encodeBase64(png)},
      {"width", newWidth},
      {"height", newHeight},
      {"originalWidth", W},
      {"originalHeight", H},
      {"scaleFactor", kx},
      {"visualHash", *visualHash},
      {"displayHash", *displayHash},
      {"displayId", std::to_string(displayID)},
      {"captureMethod", captureMethod},
      {"displayBounds", rect(bounds.x, bounds.y, bounds.width, bounds.height)},
      {"screenRect", rect(bounds.x + static_cast<double>(crop.x) / kx, bounds.y + static_cast<double>(crop.y) / ky,
                          static_cast<double>(crop.width) / kx, static_cast<double>(crop.height) / ky)},
      {"captureRegion", captureRegion},
      {"cursorPoint", kw::JSONValue::object({{"x", cursor.x}, {"y", cursor.y}})},
  });
}

std::optional<NativePixelRect> NativeScreenCaptureKit::imageRect(const kw::JSONValue& description,
                                                                 const kw::platform::ScreenRect& area) {
  const kw::JSONValue* display = description.find("displayBounds");
  if (display == nullptr) return std::nullopt;
  const double boundsX = display->number("x", 0), boundsY = display->number("y", 0);
  const double boundsWidth = display->number("width", 0), boundsHeight = display->number("height", 0);
  const double W = description.number("originalWidth", 0), H = description.number("originalHeight", 0);
  const double width = description.number("width", 0), height = description.number("height", 0);
  if (!(boundsWidth > 0 && boundsHeight > 0 && W > 0 && H > 0 && width > 0 && height > 0)) return std::nullopt;
  if (!(std::isfinite(area.x) && std::isfinite(area.y) && std::isfinite(area.width) && std::isfinite(area.height))) {
    return std::nullopt;
  }
  double cropX = 0, cropY = 0, cropWidth = W, cropHeight = H;
  if (const kw::JSONValue* region = description.find("captureRegion"); region && region->object()) {
    cropX = region->number("x", 0);
    cropY = region->number("y", 0);
    cropWidth = region->number("width", 0);
    cropHeight = region->number("height", 0);
    if (!(cropWidth > 0 && cropHeight > 0)) return std::nullopt;
  }
  // Points to the captured image's pixels, to the crop's, to the PNG's.
  const auto toX = [&](double x) { return ((x - boundsX) * W / boundsWidth - cropX) * width / cropWidth; };
  const auto toY = [&](double y) { return ((y - boundsY) * H / boundsHeight - cropY) * height / cropHeight; };
  const auto x0 = static_cast<std::int64_t>(std::clamp(std::floor(toX(area.x)), 0.0, width));
  const auto y0 = static_cast<std::int64_t>(std::clamp(std::floor(toY(area.y)), 0.0, height));
  const auto x1 = static_cast<std::int64_t>(std::clamp(std::ceil(toX(area.x + area.width)), 0.0, width));
  const auto y1 = static_cast<std::int64_t>(std::clamp(std::ceil(toY(area.y + area.height)), 0.0, height));
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return NativePixelRect{x0, y0, x1 - x0, y1 - y0};
}
