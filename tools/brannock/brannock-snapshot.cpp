// brannock-snapshot: draws the character from a presentation folder into a
// PNG with transparent corners, a contact sheet of its looks, or a sheet of
// its moods at desktop size with their names. Standard output is kept for
// the tool's own results: what the model core prints while it loads goes to
// standard error.
//
//   brannock-snapshot [--presentation DIR] --out FILE.png [--width W] [--height H]
//                     [--scale S] [--set ID=VALUE]... [--reshape KEY=VALUE]...
//                     [--sticker NAME=VALUE]... [--mood NAME] [--action NAME] [--drag]
//   brannock-snapshot [--presentation DIR] --contact-sheet FILE.png
//   brannock-snapshot [--presentation DIR] --mood-sheet FILE.png
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "character/render/RigImage.h"
#include "tools/brannock/BrannockContactSheet.h"
#include "tools/brannock/BrannockMoodSheet.h"
#include "tools/brannock/BrannockStage.h"

namespace {

int usage() {
  std::fputs(
      "usage: brannock-snapshot [--presentation DIR] (--out FILE.png | --contact-sheet FILE.png | --mood-sheet "
      "FILE.png)\n"
      "       [--width W] [--height H] [--scale S] [--set ID=V] [--reshape KEY=V] [--sticker NAME=V]\n"
      "       [--mood NAME] [--action NAME] [--drag]\n",
      stderr);
  return 2;
}

bool assignment(const std::string& text, std::map<std::string, double>& into) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str() + eq + 1, &end);
  if (end == text.c_str() + eq + 1 || *end != '\0') return false;
  into[text.substr(0, eq)] = value;
  return true;
}

void write(const std::string& path, const std::string& png) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  if (!out || png.empty()) throw std::runtime_error("cannot write " + path);
}

// Sends what is written to standard output to standard error while it
// lives.
class OutputToErrors {
 public:
  OutputToErrors() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~OutputToErrors() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  OutputToErrors(const OutputToErrors&) = delete;
  OutputToErrors& operator=(const OutputToErrors&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  std::string presentation = KW_PRESENTATION_DIR, out, sheet, moodSheet, mood, action;
  int width = 400, height = 600;
  double scale = 1;
  bool drag = false;
  kw::brannock::Pose pose;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--presentation" && more) {
      presentation = argv[++i];
    } else if (arg == "--out" && more) {
      out = argv[++i];
    } else if (arg == "--contact-sheet" && more) {
      sheet = argv[++i];
    } else if (arg == "--width" && more) {
      width = std::atoi(argv[++i]);
    } else if (arg == "--height" && more) {
      height = std::atoi(argv[++i]);
    } else if (arg == "--scale" && more) {
      scale = std::atof(argv[++i]);
    } else if (arg == "--set" && more) {
      if (!assignment(argv[++i], pose.parameters)) return usage();
    } else if (arg == "--reshape" && more) {
      if (!assignment(argv[++i], pose.reshapes)) return usage();
    } else if (arg == "--sticker" && more) {
      if (!assignment(argv[++i], pose.stickers)) return usage();
    } else if (arg == "--mood-sheet" && more) {
      moodSheet = argv[++i];
    } else if (arg == "--mood" && more) {
      mood = argv[++i];
    } else if (arg == "--action" && more) {
      action = argv[++i];
    } else if (arg == "--drag") {
      drag = true;
    } else {
      return usage();
    }
  }
  const int outputs = !out.empty() + !sheet.empty() + !moodSheet.empty();
  if (outputs != 1 || width <= 0 || height <= 0 || !(scale > 0)) return usage();
  const OutputToErrors quiet;
  try {
    kw::brannock::Stage stage(presentation);
    if (!moodSheet.empty()) {
      const kw::render::RigImage image = kw::brannock::moodSheet(stage);
      write(moodSheet, kw::render::encodePng(image.rgba.data(), image.width, image.height, false));
      return 0;
    }
    if (!sheet.empty()) {
      const kw::render::RigImage image = kw::brannock::contactSheet(stage);
      write(sheet, kw::render::encodePng(image.rgba.data(), image.width, image.height, true));
      return 0;
    }
    kw::brannock::Pose base;
    if (!mood.empty()) base = stage.mood(mood);
    if (!action.empty()) base.limbs = stage.actionPeak(action).limbs;
    if (drag) base.limbs = stage.dragHeld().limbs;
    for (const auto& [k, v] : pose.parameters) base.parameters[k] = v;
    for (const auto& [k, v] : pose.reshapes) base.reshapes[k] = v;
    for (const auto& [k, v] : pose.stickers) base.stickers[k] = v;
    const std::vector<std::uint8_t> rgba = stage.draw(base, width, height, scale);
    write(out, kw::render::encodePng(rgba.data(), width, height, true));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brannock-snapshot: %s\n", e.what());
    return 1;
  }
  return 0;
}
