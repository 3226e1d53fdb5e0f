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
  const std::string arg = argc == 2 ? argv[1] : std::string();
  if (arg == "--help" || arg == "-h") {
    std::fputs("usage: brannock MODEL_FOLDER | --list\n", stdout);
    return 0;
  }
  // Any other option is a mistake, not a folder to write into.
  if (argc != 2 || arg.empty() || (arg.front() == '-' && arg != "--list")) {
    std::fputs("usage: brannock MODEL_FOLDER | --list\n", stderr);
    return 2;
  }
  try {
    if (arg == "--list") {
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
