#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "character/render/NativePetGeometry.h"

namespace kw {

// The workbench window's frame across launches, in
// "native-client/workbench-frame-v2.json" as [[x, y], [width, height]].
struct NativeWorkbenchFrame {
  static constexpr double minimumWidth = 390;
  static constexpr double minimumHeight = 600;

  static std::filesystem::path file(const std::filesystem::path& profileRoot);
  // The creation frame: 480 × 780 at most, kept 40 and 24 points inside
  // the visible frame, centred on it.
  static NativeRect initial(const NativeRect& visible);
  // The frame to open with: the saved one when it is usable (finite, at
  // least the minimum size, its centre on one of the screens, taken in
  // order) kept on that screen; else `current` shrunk to the main visible
  // frame and centred on it.
  static NativeRect restore(const std::optional<std::string>& saved, const NativeRect& current,
                            const NativeRect& mainVisible, const std::vector<NativeRect>& screens);
  static std::string encode(const NativeRect& frame);
  // Writes the frame, creating the folder; failures are swallowed.
  static void persist(const std::filesystem::path& profileRoot, const NativeRect& frame);
  static std::optional<std::string> read(const std::filesystem::path& profileRoot);
};

// What Escape does in the workbench: it steps back through the detail
// pages, and only when nothing else wants the key.
struct NativeEscapeRule {
  enum class Action { pass, back, close, swallow };
  static Action decide(bool escapeKeyDown, bool sheetOrModal, bool composingText, bool navigationAlive,
                       std::size_t detailDepth, bool detailBusy);
};

}  // namespace kw
