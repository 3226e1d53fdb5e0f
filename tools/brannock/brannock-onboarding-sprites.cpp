// brannock-onboarding-sprites: draws the character's pictures for the
// first-run pages into a presentation folder's
// "images/brannock-sprites/onboarding/", each
// "brannock-onboard-<image>-transparent.png" beside
// "brannock-onboard-<image>-head.json", the box its head was drawn in. The
// build runs it when it stages the presentation folder.
//
//   brannock-onboarding-sprites PRESENTATION_DIR
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/brannock/BrannockOnboardingSprites.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: brannock-onboarding-sprites PRESENTATION_DIR\n", stderr);
    return 2;
  }
  // The head is measured on a copy of the model with only the head
  // enabled, written to a folder of its own for the run.
  std::string pattern = (std::filesystem::temp_directory_path() / "brannock-sprites-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fputs("brannock-onboarding-sprites: cannot make a scratch folder\n", stderr);
    return 1;
  }
  const std::filesystem::path scratch(pattern);
  int status = 0;
  try {
    kw::brannock::OnboardingSprites sprites(argv[1], scratch);
    sprites.write(std::filesystem::path(argv[1]) / kw::brannock::kOnboardingFolder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brannock-onboarding-sprites: %s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return status;
}
