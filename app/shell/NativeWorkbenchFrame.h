#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/render/NativePetGeometry.h"

namespace kw {

// A window's frame across launches: one JSON file in the profile's
// "native-client" folder holding [[x, y], [width, height]] in the shell's
// screen points (bottom left, y up), read once when the window is made and
// written whole after moves and resizes. One rule serves every window that
// keeps its frame; each has its file name and minimum size.
struct NativeWorkbenchFrame {
  std::string_view fileName;
  double minimumWidth = 0;
  double minimumHeight = 0;

  // The workbench: "workbench-frame-v2.json", at least 390 × 600.
  static const NativeWorkbenchFrame workbench;
  // The review window: "review-frame.json", at least 1100 × 720.
  static const NativeWorkbenchFrame review;

  std::filesystem::path file(const std::filesystem::path& profileRoot) const;
  // The frame to open with: the saved one when it is usable (finite, at
  // least the minimum size, its centre on one of the screens, taken in
  // order) kept on that screen; else `current` shrunk to the main visible
  // frame and centred on it.
  NativeRect restore(const std::optional<std::string>& saved, const NativeRect& current, const NativeRect& mainVisible,
                     const std::vector<NativeRect>& screens) const;
  // Writes the frame atomically, creating the folder; failures are
  // swallowed (the file keeps its former content).
  void persist(const std::filesystem::path& profileRoot, const NativeRect& frame) const;
  std::optional<std::string> read(const std::filesystem::path& profileRoot) const;

  static std::string encode(const NativeRect& frame);
  // The workbench's creation frame: 480 × 780 at most, kept 40 and 24
  // points inside the visible frame, centred on it.
  static NativeRect initial(const NativeRect& visible);
};

// What Escape does in the workbench: it steps back through the detail
// pages, and only when nothing else wants the key.
struct NativeEscapeRule {
  enum class Action { pass, back, close, swallow };
  static Action decide(bool escapeKeyDown, bool sheetOrModal, bool composingText, bool navigationAlive,
                       std::size_t detailDepth, bool detailBusy);
};

}  // namespace kw
