#include "tools/petview/PetViewOptions.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace kw {

namespace {

double number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
    throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
  }
  return value;
}

long whole(const std::string& option, const std::string& text, long minimum) {
  const double value = number(option, text);
  if (value != std::floor(value) || value < minimum || value > 1e9) {
    throw std::invalid_argument(option + " needs a whole number of at least " + std::to_string(minimum));
  }
  return static_cast<long>(value);
}

}  // namespace

const char* PetViewOptions::usage() {
  return "usage: kelwick-petview [--fps N | --adaptive] [--away] [--frames N] [--fixed-step S]\n"
         "                       [--offscreen] [--snapshot FILE] [--measure SECONDS] [--diagnostics]\n"
         "                       [--presentation DIR] [--scale S] [--verbose]\n"
         "Shows the shipped character from the build's presentation folder. Body events (but the\n"
         "debug-level ones), and with --diagnostics the view's diagnostics, go to standard output\n"
         "as JSON lines.\n"
         "  --fps N          a fixed frame rate (30 below 31, else 60)\n"
         "  --adaptive       the adaptive frame rate (15 away, 30 at rest, 60 busy)\n"
         "  --away           the user has left the machine\n"
         "  --frames N       stop drawing after N frames; the window stays\n"
         "  --fixed-step S   every frame advances S seconds of virtual time\n"
         "  --offscreen      draw without a display\n"
         "  --snapshot FILE  write the last frame as PNG when drawing stops or at the end\n"
         "  --measure SECS   report the frame rate and this process's CPU share, then quit\n"
         "  --presentation DIR  the presentation folder (default: ../presentation beside bin/)\n"
         "  --scale S        the character's size in the window, 0.3 to 2 (default 1)\n"
         "  --verbose        the debug-level body events too (frame rate changes, gaze, gestures)\n"
         "Drag the window to carry the character; click it to touch it.\n";
}

PetViewOptions PetViewOptions::parse(const std::vector<std::string>& arguments) {
  PetViewOptions o;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(a + " needs a value");
      return arguments[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--fps") {
      o.fps = static_cast<int>(whole(a, value(), 1));
    } else if (a == "--adaptive") {
      o.adaptive = true;
    } else if (a == "--away") {
      o.away = true;
    } else if (a == "--frames") {
      o.frames = whole(a, value(), 1);
    } else if (a == "--fixed-step") {
      o.fixedStep = number(a, value());
      if (!(*o.fixedStep > 0 && *o.fixedStep <= 1)) throw std::invalid_argument("--fixed-step needs 0 < S <= 1");
    } else if (a == "--offscreen") {
      o.offscreen = true;
    } else if (a == "--snapshot") {
      o.snapshot = value();
    } else if (a == "--measure") {
      o.measure = number(a, value());
      if (!(*o.measure > 0)) throw std::invalid_argument("--measure needs a positive number of seconds");
    } else if (a == "--diagnostics") {
      o.diagnostics = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--presentation") {
      o.presentation = value();
    } else if (a == "--scale") {
      o.scale = number(a, value());
    } else {
      throw std::invalid_argument("unknown argument \"" + a + "\"");
    }
  }
  if (o.fps && o.adaptive) throw std::invalid_argument("--fps and --adaptive exclude each other");
  if (o.offscreen && !o.frames && !o.measure) {
    throw std::invalid_argument("--offscreen needs --frames or --measure to end");
  }
  return o;
}

}  // namespace kw
