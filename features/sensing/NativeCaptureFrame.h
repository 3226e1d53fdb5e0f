#pragma once

#include <memory>
#include <vector>

#include "features/sensing/NativeCaptureImage.h"
#include "features/sensing/NativeCursorCrop.h"
#include "support/json/JSONValue.h"

// One capture as the capture kit takes it: the frame description that is
// handed on, the pixels its PNG was made of, and where in those pixels this
// program's own windows were painted over. Those places show nothing of
// the screen: text read there before is still under them. The pixels are
// shared, never changed once taken.
struct NativeCaptureFrame {
  kw::JSONValue description;
  std::shared_ptr<const NativeImage> pixels;
  std::vector<NativePixelRect> ownWindows;
};
