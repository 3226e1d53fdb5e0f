// kelwick-xgrab: a picture of an X display, or of one window on it, as a
// PNG file; for looking at a display no screen shows (Xvfb).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "character/render/RigImage.h"
#include "tools/xgrab/XDisplay.h"

int main(int argc, char** argv) {
  std::string display, output;
  std::uint32_t window = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--display" || a == "--window") && i + 1 < argc) {
      if (a == "--display") {
        display = argv[++i];
      } else {
        window = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
      }
    } else if (output.empty() && !a.starts_with("-")) {
      output = a;
    } else {
      output.clear();
      break;
    }
  }
  if (output.empty()) {
    std::fputs("usage: kelwick-xgrab [--display :N] [--window ID] OUTPUT.png\n", stderr);
    return 2;
  }
  try {
    XDisplay x(display);
    const XDisplay::Image image = x.grab(window != 0 ? window : x.root());
    const std::string png = kw::render::encodePng(image.rgba.data(), image.width, image.height, image.alpha);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out) throw std::runtime_error("cannot write " + output);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelwick-xgrab: %s\n", error.what());
    return 1;
  }
  return 0;
}
