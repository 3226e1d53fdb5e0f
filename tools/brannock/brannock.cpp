// brannock: writes the shipped character's model folder (rig3 file,
// physics, settings and textures), the same bytes on every run.
//
//   brannock MODEL_FOLDER
//   brannock --list        (the drawables and their vertex counts)
#include <cstdio>
#include <exception>
#include <string>

#include "tools/brannock/BrannockCharacter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: brannock MODEL_FOLDER\n", stderr);
    return 2;
  }
  try {
    if (std::string(argv[1]) == "--list") {
      for (const auto& mesh : kw::brannock::buildBrannock().model.artMeshes) {
        std::printf("%s %zu\n", mesh.id.c_str(), mesh.uvs.size() / 2);
      }
      return 0;
    }
    kw::brannock::writeBrannock(kw::brannock::buildBrannock(), argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brannock: %s\n", e.what());
    return 1;
  }
  return 0;
}
