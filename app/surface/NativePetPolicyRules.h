#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// The application's own reading of the pet-body document: when the character
// dozes and yawns, how a coaxing tap sequence goes, how often a tap winks,
// which moods answer a touch, how long a reaction holds and how often the
// surroundings are sampled. Loaded once at launch and copied by value.
struct NativePetPolicyRules {
  struct Typing {
    double seconds = 0;         // a key-down this recent means typing
    double sampleInterval = 0;  // period of the surroundings timer
  };
  struct Touch {
    std::vector<std::string> tapReactionMoods;
    std::map<std::string, std::int64_t> winkEvery;
    std::int64_t defaultWinkEvery = 1;
  };
  struct Coax {
    std::map<std::string, std::int64_t> taps;
  };
  struct Doze {
    struct Night {
      std::int64_t start = 0;
      std::int64_t end = 0;
      double maximum = 0;
    };
    // Idle seconds before a doze per mood; no value: that mood never dozes.
    std::map<std::string, std::optional<double>> thresholds;
    Night night;
    double yawnLead = 0;
    std::string yawnAction;
    double minimumInterval = 0;
  };
  struct Reaction {
    double d = 0;
  };
  struct CoaxStep {
    std::optional<double> turn;
    std::optional<std::string> outcome;
  };
  struct WinkStep {
    std::int64_t count = 0;
    bool wink = false;
  };

  Typing typing;
  Touch touch;
  Coax coax;
  Doze doze;
  std::map<std::string, Reaction> reactions;

  // Reads, decodes and validates the file. A read failure throws
  // std::system_error, a decoding failure kw::JSONError or
  // kw::JSONRecordError, and rules that break an invariant a dataCorrupted
  // kw::JSONRecordError "Invalid pet body policy rules".
  static NativePetPolicyRules load(const std::filesystem::path& file);
  // Decodes without the invariant checks.
  static NativePetPolicyRules decode(const kw::JSONValue& document);

  std::optional<double> dozeThreshold(const std::optional<std::string>& mood, std::int64_t hour) const;
  CoaxStep coaxStep(const std::optional<std::string>& persona, std::int64_t tap) const;
  WinkStep winkStep(const std::optional<std::string>& persona, std::int64_t count) const;
};

}  // namespace kw
