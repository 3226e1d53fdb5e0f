#pragma once

#include <string>
#include <vector>

namespace kw {

// One picture of the gallery: a QML file among the program's resources
// whose root item sets the picture's size. Items in it mark what the
// gallery does before it takes the picture, by their objectName:
//   "NAME@hover"   the pointer rests over it,
//   "NAME@pressed" the pointer button is held down on it,
//   "NAME@focus"   Tab keys move the keyboard focus to it,
//   "NAME@click"   it is clicked once,
//   "NAME@open"    it is clicked and the whole window is taken as it is
//                  then (a menu it opens may cover other items),
// each in turn, keeping only that item's area of the picture in that state;
// and "probe=TOKEN" items give a point that must show the colour of the
// design token TOKEN over the paper background.
struct GalleryScene {
  std::string name;
  std::string source;  // "qrc:/..." URL of the scene
  // Whether the scene shows interface text, so each language gets a picture.
  bool hasText = true;
};

// Every scene, in the order the gallery draws them. Windows add theirs here.
const std::vector<GalleryScene>& galleryScenes();

}  // namespace kw
