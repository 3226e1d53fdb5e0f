#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "tools/petmotion/PetMotionPlot.h"
#include "tools/petmotion/PetMotionTimeline.h"

namespace kw {

namespace {

std::shared_ptr<PetBodyRules> rules() {
  return PetBodyRules::load(std::string(KW_RESOURCES_DIR) + "/pet-body/pet-body.json");
}

}  // namespace

TEST(PetMotion, TimelineRunsReproduciblyIntoTraceAndPlot) {
  const auto timeline = PetMotionTimeline::decode(kw::parseJSON(R"({
    "seconds": 6, "fps": 20, "seed": "trace",
    "steps": [{"kind": "tap", "at": 1}, {"kind": "typing", "from": 2, "to": 4},
              {"kind": "say", "at": 4.5, "text": "Really?", "seconds": 1}]})"));
  const auto frames = petRunMotion(rules(), timeline);
  ASSERT_EQ(frames.size(), 120u);
  const std::string trace = petMotionTrace(frames);
  EXPECT_EQ(trace, petMotionTrace(petRunMotion(rules(), timeline)));
  std::size_t lines = 0;
  for (char c : trace) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 120u);
  EXPECT_NE(trace.find("pet.speech"), std::string::npos);
  const std::string svg = petMotionSVG(frames, timeline);
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(PetMotion, TimelineErrors) {
  EXPECT_THROW(PetMotionTimeline::decode(kw::parseJSON(R"({"steps": [{"at": 1}]})")), PetDecodingError);
  EXPECT_THROW(PetMotionTimeline::decode(kw::parseJSON(R"({"steps": {}})")), PetDecodingError);
}

}  // namespace kw
