#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "support/json/JSON.h"
#include "tests/character/rig/RigTestSupport.h"
#include "tools/rig3/Rig3Description.h"

namespace kw::rig::test {
namespace {

// The generator's JSON description gives the same model as one built in code.
TEST(Rig3Description, DescribedModelsLoadAndAnimate) {
  const char* text = R"({
    "parameters": [{"id": "ParamAngleX", "minimum": -30, "maximum": 30}],
    "artMeshes": [{"id": "Face", "uvs": [0, 0, 1, 0, 0, 1], "indices": [0, 1, 2],
      "axes": [{"parameter": 0, "keys": [-30, 30]}],
      "keyforms": [{"positions": [0, 0, 1, 0, 0, 1]},
                   {"positions": [2, 0, 3, 0, 2, 1], "multiply": [0.5, 1, 1]}]}],
    "groups": [{"objects": [{"type": "artMesh", "index": 0}]}]})";
  const rig3::Model model = rig3::modelFromDescription(kw::parseJSON(text));
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 4, rig3::ByteOrder::Big));
  ASSERT_NE(loaded.model, nullptr);
  EXPECT_STREQ(kwmGetDrawableIds(loaded.model)[0], "Face");
  EXPECT_EQ(loaded.positions(0), (std::vector<float>{1.0f, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_EQ(kwmGetDrawableMultiplyColors(loaded.model)[0], 0.75f);
}

TEST(Rig3Description, RefusesUnusableDescriptions) {
  const char* cases[] = {
      R"([])",
      R"({"parameters": [{"id": "P", "decimals": 1.5}]})",
      R"({"artMeshes": [{"id": "A", "indices": [70000]}]})",
      R"({"blendShapes": [{"family": "hat"}]})",
      R"({"artMeshes": [{"id": "A", "uvs": [0, 0], "indices": [], "keyforms": []}]})",
  };
  for (const char* text : cases) {
    EXPECT_THROW(rig3::writeRig3(rig3::modelFromDescription(kw::parseJSON(text)), 5, rig3::ByteOrder::Little),
                 std::invalid_argument)
        << text;
  }
}

// A description that would give an empty or partial model is refused, and
// the message says where.
TEST(Rig3Description, NamesWhatIsMissingAndWhere) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", R"(missing "artMeshes")"},
      {R"({"artmeshes": []})", R"(unknown member "artmeshes")"},
      {R"({"artMeshes": {}})", R"("artMeshes" must be an array)"},
      {R"({"artMeshes": [{"uvs": [], "indices": []}]})", R"(artMeshes[0]: missing "id")"},
      {R"({"artMeshes": [{"id": "A", "uvs": [], "indices": []}, {"id": "B", "uvs": []}]})",
       R"(artMeshes[1]: missing "indices")"},
      {R"({"parameters": [{"id": "P"}, {"id": ""}], "artMeshes": []})", R"(parameters[1]: "id" must be a text)"},
      {R"({"artMeshes": [{"id": "A", "uvs": [], "indices": [70000]}]})", "artMeshes[0]: triangle indices are 16-bit"},
  };
  for (const auto& [text, message] : cases) {
    try {
      rig3::modelFromDescription(kw::parseJSON(text));
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kw::rig::test
