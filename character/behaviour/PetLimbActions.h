#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "character/behaviour/PetBodyExpression.h"
#include "character/behaviour/PetJSONDecoding.h"

namespace kw {

// The limb document ("pet-body/pet-limbs.json"): named, timed limb clips
// written as formulas, and the drag section that shapes the picked-up pose.
// The limb mesh engine reads its own sections from the same text.

// A named limb pose: limb mesh channels, and body parameters added before
// and after the model's own update.
struct PetLimbPose {
  std::string name;
  std::map<std::string, double> channels;
  std::map<std::string, double> pre;
  std::map<std::string, double> post;

  bool operator==(const PetLimbPose&) const = default;
};

struct PetDragLimbTiming {
  double delay = 0, enter = 0, recatch = 0, reducedRelease = 0, placementDelay = 0, release = 0, fallStart = 0,
         fallEnd = 0, compressionRise = 0, compressionFallStart = 0, compressionFall = 0, reboundStart = 0,
         reboundRise = 0, reboundFallStart = 0, reboundFall = 0, curveEnd = 0;

  static PetDragLimbTiming decode(const kw::JSONValue& value, const std::string& path);
};

struct PetDragLimbMotion {
  double springRange = 0, swingDegrees = 0, lagStiffness = 0, lagDamping = 0, step = 0, residual = 0,
         residualPeriod = 0;

  static PetDragLimbMotion decode(const kw::JSONValue& value, const std::string& path);
};

struct PetDragLimbLayout {
  double trialLiftPixels = 0, headroomFraction = 0, neutralHeightPixels = 0, defaultLiftPixels = 0;

  static PetDragLimbLayout decode(const kw::JSONValue& value, const std::string& path);
};

struct PetDragLimbRules {
  using Timing = PetDragLimbTiming;
  using Motion = PetDragLimbMotion;
  using Layout = PetDragLimbLayout;

  Timing timing;
  Motion motion;
  Layout layout;
  // Channel -> (term -> weight); a term is a drag value name or "constant".
  std::map<std::string, std::map<std::string, double>> channels;

  // The "drag" limb pose: each channel the weighted sum of the drag values,
  // "constant" counting 1. No values, no pose.
  std::optional<PetLimbPose> pose(const std::optional<std::map<std::string, double>>& values) const;

  static PetDragLimbRules decode(const kw::JSONValue& value, const std::string& path);
};

class PetLimbActions {
 public:
  struct Action {
    double duration = 0;
    std::optional<std::string> envelope;
    PetExpressionMap channels;
    PetExpressionMap pre;
    PetExpressionMap post;

    static Action decode(const kw::JSONValue& value, const std::string& path);
  };

  struct Rules {
    std::int64_t schemaVersion = 0;
    PetDragLimbRules drag;
    std::map<std::string, Action, std::less<>> actions;
  };

  // Decodes and checks the document and compiles every clip formula once.
  // Throws kw::JSONError / PetDecodingError for a document that does not
  // decode, and PetBodyExpression::Failure for the checks.
  explicit PetLimbActions(std::string_view data);

  const Rules& rules() const noexcept { return rules_; }
  const std::unordered_map<std::string, PetBodyExpression>& expressions() const noexcept { return expressions_; }
  // The whole document text, for the limb mesh engine.
  const std::string& json() const noexcept { return json_; }

  // The clip at `time` seconds since it started: none for an unknown clip
  // or a time outside [0, duration]; throws Failure for a value that is not
  // finite.
  std::optional<PetLimbPose> evaluate(std::string_view name, double time) const;

  // The clip that moves the body with an action of the behaviour rules, for
  // the persona shown: the persona's own take ("<action>.<persona>") before
  // the shared one ("<action>"). None when the action leaves the limbs as
  // they are, and never the drag pose.
  std::optional<std::string_view> clipFor(std::string_view action, std::string_view persona) const;

  // The clip held while the character dozes.
  static constexpr std::string_view dozeClip = "doze";

 private:
  double value(const std::string& text, double t, double d, double w) const;

  Rules rules_;
  std::unordered_map<std::string, PetBodyExpression> expressions_;
  std::string json_;
};

}  // namespace kw
