// brannock-snapshot: draws the character from a presentation folder into a
// PNG with transparent corners, or a contact sheet of its looks.
//
//   brannock-snapshot [--presentation DIR] --out FILE.png [--width W] [--height H]
//                     [--scale S] [--set ID=VALUE]... [--reshape KEY=VALUE]...
//                     [--sticker NAME=VALUE]... [--mood NAME] [--action NAME] [--drag]
//   brannock-snapshot [--presentation DIR] --contact-sheet FILE.png
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "character/render/RigImage.h"
#include "tools/brannock/BrannockContactSheet.h"
#include "tools/brannock/BrannockStage.h"

namespace {

int usage() {
  std::fputs(
      "usage: brannock-snapshot [--presentation DIR] (--out FILE.png | --contact-sheet FILE.png)\n"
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

}  // namespace

int main(int argc, char** argv) {
  std::string presentation = KW_PRESENTATION_DIR, out, sheet, mood, action;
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
  if (out.empty() == sheet.empty() || width <= 0 || height <= 0 || !(scale > 0)) return usage();
  try {
    kw::brannock::Stage stage(presentation);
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
