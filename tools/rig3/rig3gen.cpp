// rig3gen: writes a rig3 model file from a JSON description, or a
// procedural character-sized sample.
//
//   rig3gen [--version N] [--big-endian] DESCRIPTION.json OUTPUT.rig3
//   rig3gen [--version N] [--big-endian] --sample [--seed N] OUTPUT.rig3
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/base/ProcessEntry.h"
#include "support/json/JSON.h"
#include "tools/rig3/Rig3Description.h"
#include "tools/rig3/Rig3SampleModels.h"
#include "tools/rig3/Rig3Writer.h"

namespace {

int usage() {
  std::fputs("usage: rig3gen [--version N] [--big-endian] (DESCRIPTION.json | --sample [--seed N]) OUTPUT.rig3\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kw::openClosedStandardStreams()) return 1;
  int version = 5;
  bool big = false;
  bool sample = false;
  unsigned long seed = 1;
  std::string input;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" && i + 1 < argc) {
      version = std::atoi(argv[++i]);
    } else if (arg == "--big-endian") {
      big = true;
    } else if (arg == "--sample") {
      sample = true;
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoul(argv[++i], nullptr, 10);
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (input.empty() && !sample) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return usage();
    }
  }
  if (output.empty() || (!sample && input.empty())) return usage();

  try {
    kw::rig3::Model model;
    if (sample) {
      kw::rig3::CharacterShape shape;
      shape.seed = static_cast<std::uint32_t>(seed);
      model = kw::rig3::characterModel(shape, version);
    } else {
      std::ifstream in(input, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "rig3gen: cannot read %s\n", input.c_str());
        return 1;
      }
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      model = kw::rig3::modelFromDescription(kw::parseJSON(text));
    }
    const std::vector<std::uint8_t> file =
        kw::rig3::writeRig3(model, version, big ? kw::rig3::ByteOrder::Big : kw::rig3::ByteOrder::Little);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
      std::fprintf(stderr, "rig3gen: cannot write %s\n", output.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rig3gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
