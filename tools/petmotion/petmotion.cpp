// petmotion: runs the idle director over a scripted input timeline and
// writes a JSON-lines trace and an SVG plot of the main channels.
//
//   petmotion [--rules FILE] [--timeline FILE] [--seed TEXT]
//             [--trace OUT.jsonl] [--svg OUT.svg]
//
// Without a timeline it plays the standard one (idling, touches, carrying,
// typing, replies, dozing off).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/base/ProcessEntry.h"
#include "support/json/JSON.h"
#include "tools/petmotion/PetMotionPlot.h"
#include "tools/petmotion/PetMotionTimeline.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The shipped rules, found from where this program is: in share/kelwick
// beside its bin folder, where both the build and an install put them.
std::string shippedRulesPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the shipped rules (" + error.message() + "); give --rules FILE");
  return (self.parent_path().parent_path() / "share/kelwick/pet-body/pet-body.json").string();
}

}  // namespace

int main(int argc, char** argv) {
  if (!kw::openClosedStandardStreams()) return 1;
  std::string rulesPath;
  std::string timelinePath;
  std::string seed;
  std::string tracePath;
  std::string svgPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "--rules") {
        rulesPath = value();
      } else if (arg == "--timeline") {
        timelinePath = value();
      } else if (arg == "--seed") {
        seed = value();
      } else if (arg == "--trace") {
        tracePath = value();
      } else if (arg == "--svg") {
        svgPath = value();
      } else {
        std::cerr << "usage: petmotion [--rules FILE] [--timeline FILE] [--seed TEXT] [--trace OUT] [--svg OUT]\n";
        return 2;
      }
    } catch (const std::exception& e) {
      std::cerr << "petmotion: " << e.what() << "\n";
      return 2;
    }
  }
  try {
    if (rulesPath.empty()) rulesPath = shippedRulesPath();
    auto rules = kw::PetBodyRules::load(rulesPath);
    kw::PetMotionTimeline timeline = timelinePath.empty()
                                         ? kw::PetMotionTimeline::standard()
                                         : kw::PetMotionTimeline::decode(kw::parseJSON(readFile(timelinePath)));
    if (!seed.empty()) timeline.seed = seed;
    const auto frames = kw::petRunMotion(rules, timeline);
    const std::string trace = kw::petMotionTrace(frames);
    if (tracePath.empty()) {
      std::fwrite(trace.data(), 1, trace.size(), stdout);
    } else {
      writeFile(tracePath, trace);
    }
    if (!svgPath.empty()) writeFile(svgPath, kw::petMotionSVG(frames, timeline));
  } catch (const std::exception& e) {
    std::cerr << "petmotion: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
