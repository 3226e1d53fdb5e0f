#include "app/kelwick/NativePetViewRenderer.h"

#include <QPointer>

#include "ui/pet/NativePetView.h"

namespace kw {

std::function<std::shared_ptr<NativePetRendering>(const NativeRect& frame, const std::filesystem::path& root,
                                                  double scale)>
nativePetViewRenderer(Executor* const& executor, std::function<void(NativePetView&)> made) {
  return [&executor, made](const NativeRect& frame, const std::filesystem::path& root,
                           double scale) -> std::shared_ptr<NativePetRendering> {
    NativePetView::Options options;
    options.executor = executor;
    auto* view = new NativePetView(frame, root, scale, options);
    if (made) made(*view);
    // The widget owns the renderer and its window owns the widget; the
    // handle only keeps a widget no window took.
    QPointer<NativePetView> guard(view);
    std::shared_ptr<NativePetView> holder(view, [guard](NativePetView*) {
      if (guard && guard->parent() == nullptr) delete guard.data();
    });
    return std::shared_ptr<NativePetRendering>(holder, &view->renderer());
  };
}

}  // namespace kw
