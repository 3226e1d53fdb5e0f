// kelwick-xgrab: a picture of an X display, or of one window on it, as a
// PNG file; for looking at a display no screen shows (Xvfb).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "character/render/RigImage.h"
#include "tools/xgrab/XDisplay.h"

namespace {

using kw::XDisplay;

constexpr const char* kUsage = "usage: kelwick-xgrab [--display :N] [--window ID] OUTPUT.png\n";

int usage(const std::string& why) {
  std::fprintf(stderr, "kelwick-xgrab: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string display, output;
  std::uint32_t window = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--display" || a == "--window") {
      if (i + 1 >= argc) return usage(a + " needs a value");
      const std::string value = argv[++i];
      if (a == "--display") {
        display = value;
      } else {
        char* end = nullptr;
        window = static_cast<std::uint32_t>(std::strtoul(value.c_str(), &end, 0));
        if (value.empty() || *end != '\0' || window == 0)
          return usage("--window needs a window id, not \"" + value + "\"");
      }
    } else if (a.starts_with("-")) {
      return usage("unknown argument \"" + a + "\"");
    } else if (output.empty()) {
      output = a;
    } else {
      return usage("one output file only: \"" + a + "\"");
    }
  }
  if (output.empty()) return usage("no output file");
  try {
    XDisplay x(display);
    const XDisplay::Image image = x.grab(window != 0 ? window : x.root());
    const std::string png = kw::render::encodePng(image.rgba.data(), image.width, image.height, image.alpha);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    out.close();
    if (png.empty() || !out) throw std::runtime_error("cannot write " + output);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelwick-xgrab: %s\n", error.what());
    return 1;
  }
  return 0;
}
