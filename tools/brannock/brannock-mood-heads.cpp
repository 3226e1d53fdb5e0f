// brannock-mood-heads: draws the character's head in each mood that has a
// picture of its own into a presentation folder's
// "images/brannock-sprites/mood-heads/<mood>.png". The build runs it when it
// stages the presentation folder.
//
//   brannock-mood-heads PRESENTATION_DIR [SIZE]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/brannock/BrannockMoodHeads.h"
#include "tools/brannock/BrannockStage.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[2]) : 128;
  if (argc < 2 || argc > 3 || size < 32 || size > 1024) {
    std::fputs("usage: brannock-mood-heads PRESENTATION_DIR [SIZE (32 to 1024, default 128)]\n", stderr);
    return 2;
  }
  try {
    kw::brannock::Stage stage(argv[1]);
    kw::brannock::writeMoodHeads(stage, std::filesystem::path(argv[1]) / kw::brannock::kMoodHeadFolder, size);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brannock-mood-heads: %s\n", e.what());
    return 1;
  }
  return 0;
}
