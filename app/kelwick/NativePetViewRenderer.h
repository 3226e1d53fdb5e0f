#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "character/render/NativePetRendering.h"

namespace kw {

class NativePetView;
class Executor;

// Makes the character's view for a panel frame over a presentation root at
// a first scale. The view runs on `*executor`, read when the renderer is
// made (the main executor exists only once the application does). The
// character panel takes the view; a view no window took is deleted with
// the handle. `made`, when given, sees each view as it is made.
std::function<std::shared_ptr<NativePetRendering>(const NativeRect& frame, const std::filesystem::path& root,
                                                  double scale)>
nativePetViewRenderer(Executor* const& executor, std::function<void(NativePetView&)> made = {});

}  // namespace kw
