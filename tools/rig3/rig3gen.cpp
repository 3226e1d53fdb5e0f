// rig3gen: writes a rig3 model file from a JSON description, or a
// procedural character-sized sample.
//
//   rig3gen [--version N] [--big-endian] DESCRIPTION.json OUTPUT.rig3
//   rig3gen [--version N] [--big-endian] --sample [--seed N] OUTPUT.rig3
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "support/base/ProcessEntry.h"
#include "support/json/JSON.h"
#include "tools/common/JSONErrorText.h"
#include "tools/rig3/Rig3Description.h"
#include "tools/rig3/Rig3SampleModels.h"
#include "tools/rig3/Rig3Writer.h"

namespace {

constexpr const char* kUsage =
    "usage: rig3gen [--version N] [--big-endian] (DESCRIPTION.json | --sample [--seed N]) OUTPUT.rig3\n";

int usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "rig3gen: %s\n", why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// A whole number from `low` to `high`, or none.
std::optional<unsigned long> whole(const std::string& text, unsigned long low, unsigned long high) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) {
    return std::nullopt;
  }
  const unsigned long value = std::stoul(text);
  if (value < low || value > high) return std::nullopt;
  return value;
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
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version" || arg == "--seed") {
      if (i + 1 >= argc) return usage(arg + " needs a value");
      const std::string text = argv[++i];
      const auto value = arg == "--version" ? whole(text, 1, 5) : whole(text, 0, 0xFFFFFFFFUL);
      if (!value)
        return usage(arg + (arg == "--version" ? " needs 1 to 5" : " needs a whole number") + ", not \"" + text + "\"");
      if (arg == "--version") {
        version = static_cast<int>(*value);
      } else {
        seed = *value;
      }
    } else if (arg == "--big-endian") {
      big = true;
    } else if (arg == "--sample") {
      sample = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage("unknown argument \"" + arg + "\"");
    } else if (input.empty() && !sample) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return usage("one argument too many: \"" + arg + "\"");
    }
  }
  if (sample && !input.empty()) {
    // The first file named before --sample was taken for the description.
    if (!output.empty()) return usage("--sample takes no description");
    output = input;
    input.clear();
  }
  if (output.empty()) return usage("no output file");

  kw::rig3::Model model;
  if (!sample) {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "rig3gen: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
      return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::fprintf(stderr, "rig3gen: cannot read %s\n", input.c_str());
      return 1;
    }
    try {
      model = kw::rig3::modelFromDescription(kw::parseJSON(text));
    } catch (const kw::JSONError& e) {
      std::fprintf(stderr, "rig3gen: %s\n", kw::tools::jsonErrorText(input, text, e).c_str());
      return 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "rig3gen: %s: %s\n", input.c_str(), e.what());
      return 1;
    }
  }
  std::vector<std::uint8_t> file;
  try {
    if (sample) {
      kw::rig3::CharacterShape shape;
      shape.seed = static_cast<std::uint32_t>(seed);
      model = kw::rig3::characterModel(shape, version);
    }
    file = kw::rig3::writeRig3(model, version, big ? kw::rig3::ByteOrder::Big : kw::rig3::ByteOrder::Little);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rig3gen: %s: %s\n", sample ? "the sample" : input.c_str(), e.what());
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "rig3gen: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
