#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// The command line of kelwick-petview.
struct PetViewOptions {
  std::optional<int> fps;                             // --fps N: a fixed rate
  bool adaptive = false;                              // --adaptive
  bool away = false;                                  // --away: the user has left
  std::optional<long> frames;                         // --frames N: stop drawing after N frames
  std::optional<double> fixedStep;                    // --fixed-step S: S seconds per frame on virtual clocks
  bool offscreen = false;                             // --offscreen: no display
  std::optional<std::filesystem::path> snapshot;      // --snapshot FILE
  std::optional<double> measure;                      // --measure SECONDS
  bool diagnostics = false;                           // --diagnostics
  bool verbose = false;                               // --verbose: debug-level body events too
  std::optional<std::filesystem::path> presentation;  // --presentation DIR
  double scale = 1;                                   // --scale S
  bool help = false;

  // Throws std::invalid_argument with a message for the user.
  static PetViewOptions parse(const std::vector<std::string>& arguments);
  static const char* usage();
};

}  // namespace kw
