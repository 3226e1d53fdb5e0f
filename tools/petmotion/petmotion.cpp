// petmotion: runs the idle director over a scripted input timeline and
// writes a JSON-lines trace and an SVG plot of the main channels, or
// figures of how the run feels for each persona.
//
//   petmotion [--rules FILE] [--timeline FILE] [--seed TEXT] [--persona NAME]
//             [--seconds S] [--say TEXT] [--trace OUT.jsonl] [--svg OUT.svg] [--stats]
//
// Without a timeline it plays the standard one (idling, touches, carrying,
// typing, replies, dozing off). --seconds runs the timeline that long (the
// rest idles on). --say makes every reply speak TEXT, as long as the speech
// rules give it, with a loudness that follows its syllables and punctuation.
// --stats runs the timeline once for every persona of the rules (only
// --persona's when given) and prints the figures; the trace then goes only
// to --trace. Limb clips are counted by the names of the limb document
// beside the rules, when there is one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "support/base/ProcessEntry.h"
#include "support/json/JSON.h"
#include "tools/common/JSONErrorText.h"
#include "tools/petmotion/PetMotionPlot.h"
#include "tools/petmotion/PetMotionStats.h"
#include "tools/petmotion/PetMotionTimeline.h"

namespace {

constexpr const char* kUsage =
    "usage: petmotion [--rules FILE] [--timeline FILE] [--seed TEXT] [--persona NAME] [--seconds S]"
    " [--say TEXT] [--trace OUT] [--svg OUT] [--stats]\n";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A document read from `path` by `read`; a problem names the file, and
// the line and column where its JSON text goes wrong.
template <typename Read>
auto readDocument(const std::string& path, Read read) {
  const std::string text = readFile(path);
  try {
    return read(text);
  } catch (const kw::JSONError& e) {
    throw std::runtime_error(kw::tools::jsonErrorText(path, text, e));
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The clip names of the limb document beside the rules; none without one.
kw::PetMotionLimbNames limbNamesBeside(const std::string& rulesPath) {
  const std::filesystem::path limbs = std::filesystem::path(rulesPath).parent_path() / "pet-limbs.json";
  kw::PetMotionLimbNames names;
  std::error_code error;
  if (!std::filesystem::exists(limbs, error)) return names;
  const kw::JSONValue document =
      readDocument(limbs.string(), [](const std::string& text) { return kw::parseJSON(text); });
  if (const auto* object = document.object()) {
    if (auto actions = object->find("actions"); actions != object->end() && actions->second.object()) {
      for (const auto& [name, action] : *actions->second.object()) names.names.push_back(name);
    }
  }
  return names;
}

double secondsOf(const std::string& text) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || !(value > 0) || value > 86400) {
    throw std::runtime_error("--seconds needs a number of seconds above 0 and at most a day");
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kw::openClosedStandardStreams()) return 1;
  std::string rulesPath;
  std::string timelinePath;
  std::string seed;
  std::string tracePath;
  std::string svgPath;
  std::string persona;
  std::optional<double> seconds;
  std::optional<std::string> say;
  bool stats = false;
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
      } else if (arg == "--persona") {
        persona = value();
      } else if (arg == "--seconds") {
        seconds = secondsOf(value());
      } else if (arg == "--say") {
        say = value();
      } else if (arg == "--stats") {
        stats = true;
      } else if (arg == "--help" || arg == "-h") {
        std::cout << kUsage;
        return 0;
      } else {
        throw std::runtime_error("unknown argument \"" + arg + "\"");
      }
    } catch (const std::exception& e) {
      std::cerr << "petmotion: " << e.what() << "\n" << kUsage;
      return 2;
    }
  }
  try {
    if (rulesPath.empty()) rulesPath = kw::petShippedRulesPath();
    const auto rules =
        readDocument(rulesPath, [](const std::string& text) { return kw::PetBodyRules::loadData(text); });
    kw::PetMotionTimeline timeline = timelinePath.empty() ? kw::PetMotionTimeline::standard()
                                                          : readDocument(timelinePath, [](const std::string& text) {
                                                              return kw::PetMotionTimeline::decode(kw::parseJSON(text));
                                                            });
    if (!seed.empty()) timeline.seed = seed;
    if (seconds) timeline.seconds = *seconds;
    if (say) {
      timeline.textEnvelope = true;
      for (auto& step : timeline.steps) {
        if (step.kind != "say") continue;
        step.text = *say;
        step.seconds = kw::petSpokenSeconds(*rules, *say);
      }
    }
    if (!persona.empty()) {
      if (rules->findPersona(persona) == nullptr) throw std::runtime_error("the rules have no persona " + persona);
      timeline.persona = persona;
    }
    const auto frames = kw::petRunMotion(rules, timeline);
    const std::string trace = kw::petMotionTrace(frames);
    if (!tracePath.empty()) {
      writeFile(tracePath, trace);
    } else if (!stats) {
      std::fwrite(trace.data(), 1, trace.size(), stdout);
    }
    if (!svgPath.empty()) writeFile(svgPath, kw::petMotionSVG(frames, timeline));
    if (stats) {
      const kw::PetMotionLimbNames limbs = limbNamesBeside(rulesPath);
      std::string report = "seed " + timeline.seed + ", " + std::to_string(static_cast<int>(timeline.seconds)) +
                           " s at " + std::to_string(static_cast<int>(timeline.fps)) + " frames per second\n";
      for (const auto& entry : rules->personas()) {
        if (!persona.empty() && entry.name != persona) continue;
        kw::PetMotionTimeline run = timeline;
        run.persona = entry.name;
        const auto runFrames = run.persona == timeline.persona ? frames : kw::petRunMotion(rules, run);
        report += kw::petMotionStatsText(kw::petMotionStats(*rules, run, runFrames, limbs));
      }
      std::fwrite(report.data(), 1, report.size(), stdout);
    }
  } catch (const std::exception& e) {
    std::cerr << "petmotion: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
