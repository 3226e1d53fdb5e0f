#include "app/shell/NativeWorkbenchFrame.h"

#include <algorithm>
#include <cmath>

#include "app/shell/NativeWindowPolicy.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

bool contains(const NativeRect& rect, double x, double y) {
  return x >= rect.x && x <= rect.x + rect.width && y >= rect.y && y <= rect.y + rect.height;
}

std::optional<NativeRect> decode(const std::string& bytes) {
  try {
    const JSONValue value = parseJSON(bytes);
    const auto* outer = value.array();
    if (outer == nullptr || outer->size() != 2) return std::nullopt;
    const auto* origin = (*outer)[0].array();
    const auto* size = (*outer)[1].array();
    if (origin == nullptr || size == nullptr || origin->size() != 2 || size->size() != 2) return std::nullopt;
    const auto x = (*origin)[0].number();
    const auto y = (*origin)[1].number();
    const auto width = (*size)[0].number();
    const auto height = (*size)[1].number();
    if (!x || !y || !width || !height) return std::nullopt;
    return NativeRect{*x, *y, *width, *height};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

const NativeWorkbenchFrame NativeWorkbenchFrame::workbench{"workbench-frame-v2.json", 390, 600};
const NativeWorkbenchFrame NativeWorkbenchFrame::review{"review-frame.json", 1100, 720};

std::filesystem::path NativeWorkbenchFrame::file(const std::filesystem::path& profileRoot) const {
  return profileRoot / "native-client" / std::filesystem::path(std::string(fileName));
}

NativeRect NativeWorkbenchFrame::initial(const NativeRect& visible) {
  const double width = std::min(visible.width - 40, 480.0);
  const double height = std::min(visible.height - 24, 780.0);
  return {visible.midX() - width / 2, visible.midY() - height / 2, width, height};
}

NativeRect NativeWorkbenchFrame::restore(const std::optional<std::string>& saved, const NativeRect& current,
                                         const NativeRect& mainVisible, const std::vector<NativeRect>& screens) const {
  if (saved) {
    if (const auto frame = decode(*saved)) {
      const bool finite = std::isfinite(frame->x) && std::isfinite(frame->y) && std::isfinite(frame->width) &&
                          std::isfinite(frame->height);
      if (finite && frame->width >= minimumWidth && frame->height >= minimumHeight) {
        for (const auto& screen : screens) {
          if (contains(screen, frame->midX(), frame->midY())) return NativeWindowPolicy::constrain(*frame, {screen});
        }
      }
    }
  }
  const double width = std::min(mainVisible.width, current.width);
  const double height = std::min(mainVisible.height, current.height);
  return {mainVisible.midX() - width / 2, mainVisible.midY() - height / 2, width, height};
}

std::string NativeWorkbenchFrame::encode(const NativeRect& frame) {
  return writeJSON(JSONValue::Array{JSONValue::Array{frame.x, frame.y}, JSONValue::Array{frame.width, frame.height}});
}

void NativeWorkbenchFrame::persist(const std::filesystem::path& profileRoot, const NativeRect& frame) const {
  try {
    std::error_code error;
    std::filesystem::create_directories(file(profileRoot).parent_path(), error);
    atomicWrite(file(profileRoot), encode(frame));
  } catch (const std::exception&) {
    // A frame that cannot be kept is simply not kept.
  }
}

std::optional<std::string> NativeWorkbenchFrame::read(const std::filesystem::path& profileRoot) const {
  std::error_code error;
  return readCheckedFile(file(profileRoot), 1 << 16, error);
}

NativeEscapeRule::Action NativeEscapeRule::decide(bool escapeKeyDown, bool sheetOrModal, bool composingText,
                                                  bool navigationAlive, std::size_t detailDepth, bool detailBusy) {
  if (!escapeKeyDown || sheetOrModal || composingText || !navigationAlive || detailDepth == 0) return Action::pass;
  if (detailDepth >= 2) return Action::back;
  return detailBusy ? Action::swallow : Action::close;
}

}  // namespace kw
