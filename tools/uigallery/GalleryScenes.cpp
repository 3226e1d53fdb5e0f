#include "tools/uigallery/GalleryScenes.h"

namespace kw {

const std::vector<GalleryScene>& galleryScenes() {
  static const std::vector<GalleryScene> scenes = {
      {"tokens", "qrc:/gallery/Tokens.qml", false},
      {"surfaces", "qrc:/gallery/Surfaces.qml", true},
      {"buttons", "qrc:/gallery/Buttons.qml", true},
      {"inputs", "qrc:/gallery/Inputs.qml", true},
      {"picker-open", "qrc:/gallery/PickerOpen.qml", true},
      {"settings", "qrc:/gallery/Settings.qml", true},
  };
  return scenes;
}

}  // namespace kw
