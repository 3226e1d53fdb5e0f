#include <gtest/gtest.h>

#include <functional>

#include "tests/character/rig/RigTestSupport.h"
#include "tools/rig3/Rig3SampleModels.h"

namespace kw::rig::test {
namespace {

std::vector<std::uint8_t> sampleFile() {
  rig3::CharacterShape shape;
  shape.parameters = 6;
  shape.deformers = 4;
  shape.artMeshes = 6;
  shape.verticesPerMesh = 6;
  return rig3::writeRig3(rig3::characterModel(shape, 5), 5, rig3::ByteOrder::Little);
}

std::string rejected(const std::string& function, const std::string& reason) {
  return "[KWM] [E]" + function + ": " + reason + "\n";
}

TEST(ModelCoreInterface, ReportsItsVersion) { EXPECT_EQ(kwmGetVersion(), 0x05010000u); }

TEST(ModelCoreInterface, LogFunctionSlotHoldsWhatWasSet) {
  LogCapture log;
  EXPECT_NE(kwmGetLogFunction(), nullptr);
  kwmSetLogFunction(nullptr);
  EXPECT_EQ(kwmGetLogFunction(), nullptr);
  EXPECT_EQ(kwmGetPartCount(nullptr), -1);  // dropped without a function
}

// Every getter refuses a null model with its own name, -1 for counts and
// null for arrays.
TEST(ModelCoreInterface, GettersRefuseANullModel) {
  struct Case {
    const char* name;
    std::function<bool()> failed;
  };
  const Case cases[] = {
      {"kwmGetParameterCount", [] { return kwmGetParameterCount(nullptr) == -1; }},
      {"kwmGetParameterIds", [] { return kwmGetParameterIds(nullptr) == nullptr; }},
      {"kwmGetParameterMinimumValues", [] { return kwmGetParameterMinimumValues(nullptr) == nullptr; }},
      {"kwmGetParameterMaximumValues", [] { return kwmGetParameterMaximumValues(nullptr) == nullptr; }},
      {"kwmGetParameterDefaultValues", [] { return kwmGetParameterDefaultValues(nullptr) == nullptr; }},
      {"kwmGetParameterValues", [] { return kwmGetParameterValues(nullptr) == nullptr; }},
      {"kwmGetParameterRepeats", [] { return kwmGetParameterRepeats(nullptr) == nullptr; }},
      {"kwmGetPartCount", [] { return kwmGetPartCount(nullptr) == -1; }},
      {"kwmGetPartIds", [] { return kwmGetPartIds(nullptr) == nullptr; }},
      {"kwmGetPartOpacities", [] { return kwmGetPartOpacities(nullptr) == nullptr; }},
      {"kwmGetDrawableCount", [] { return kwmGetDrawableCount(nullptr) == -1; }},
      {"kwmGetDrawableIds", [] { return kwmGetDrawableIds(nullptr) == nullptr; }},
      {"kwmGetDrawableConstantFlags", [] { return kwmGetDrawableConstantFlags(nullptr) == nullptr; }},
      {"kwmGetDrawableDynamicFlags", [] { return kwmGetDrawableDynamicFlags(nullptr) == nullptr; }},
      {"kwmGetDrawableTextureIndices", [] { return kwmGetDrawableTextureIndices(nullptr) == nullptr; }},
      {"kwmGetDrawableRenderOrders", [] { return kwmGetDrawableRenderOrders(nullptr) == nullptr; }},
      {"kwmGetDrawableOpacities", [] { return kwmGetDrawableOpacities(nullptr) == nullptr; }},
      {"kwmGetDrawableMaskCounts", [] { return kwmGetDrawableMaskCounts(nullptr) == nullptr; }},
      {"kwmGetDrawableMasks", [] { return kwmGetDrawableMasks(nullptr) == nullptr; }},
      {"kwmGetDrawableVertexCounts", [] { return kwmGetDrawableVertexCounts(nullptr) == nullptr; }},
      {"kwmGetDrawableVertexPositions", [] { return kwmGetDrawableVertexPositions(nullptr) == nullptr; }},
      {"kwmGetDrawableVertexUvs", [] { return kwmGetDrawableVertexUvs(nullptr) == nullptr; }},
      {"kwmGetDrawableIndexCounts", [] { return kwmGetDrawableIndexCounts(nullptr) == nullptr; }},
      {"kwmGetDrawableIndices", [] { return kwmGetDrawableIndices(nullptr) == nullptr; }},
      {"kwmGetDrawableMultiplyColors", [] { return kwmGetDrawableMultiplyColors(nullptr) == nullptr; }},
      {"kwmGetDrawableScreenColors", [] { return kwmGetDrawableScreenColors(nullptr) == nullptr; }},
      {"kwmGetDrawableParentPartIndices", [] { return kwmGetDrawableParentPartIndices(nullptr) == nullptr; }},
      {"kwmUpdateModel",
       [] {
         kwmUpdateModel(nullptr);
         return true;
       }},
      {"kwmResetDrawableDynamicFlags",
       [] {
         kwmResetDrawableDynamicFlags(nullptr);
         return true;
       }},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_TRUE(c.failed()) << c.name;
    ASSERT_EQ(log.messages().size(), 1u) << c.name;
    EXPECT_EQ(log.messages()[0], rejected(c.name, "\"model\" is invalid.")) << c.name;
  }
}

// The buffer checks of revival and of the consistency test, in their order;
// a refused buffer is left as it was.
TEST(ModelCoreInterface, BufferChecksRefuseNullMisalignedAndBadSizes) {
  const std::vector<std::uint8_t> file = sampleFile();
  AlignedBuffer wide = AlignedBuffer::of(file.size() + 64, 64);
  std::memcpy(wide.data() + 32, file.data(), file.size());
  const std::vector<std::uint8_t> before(wide.data(), wide.data() + file.size() + 64);
  AlignedBuffer aligned = AlignedBuffer::copyOf(file);

  struct Case {
    void* address;
    std::uint32_t size;
    const char* reason;
  };
  const Case cases[] = {
      {nullptr, 64, "\"address\" is null."},
      {wide.data() + 32, static_cast<std::uint32_t>(file.size()), "\"address\" alignment is invalid."},
      {aligned.data(), 0, "\"size\" is invalid."},
      {aligned.data(), static_cast<std::uint32_t>(file.size() - 1), "\"size\" is invalid."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(kwmReviveRigInPlace(c.address, c.size), nullptr);
    EXPECT_EQ(kwmHasRigConsistency(c.address, c.size), 0);
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(log.messages()[0], rejected("kwmReviveRigInPlace", c.reason));
    EXPECT_EQ(log.messages()[1], rejected("kwmHasRigConsistency", c.reason));
  }
  EXPECT_EQ(std::vector<std::uint8_t>(wide.data(), wide.data() + file.size() + 64), before);
  EXPECT_EQ(aligned.bytes(), file);

  LogCapture log;
  EXPECT_EQ(kwmGetRigVersion(nullptr, 0), 0u);
  EXPECT_EQ(kwmGetSizeofModel(nullptr), 0u);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{rejected("kwmGetRigVersion", "\"address\" is null."),
                                                      rejected("kwmGetSizeofModel", "\"rig\" is invalid.")}));
}

TEST(ModelCoreInterface, InitialisationNeedsAnAlignedBlockOfTheQueriedSize) {
  AlignedBuffer buffer = AlignedBuffer::copyOf(sampleFile());
  kwmRig* rig = kwmReviveRigInPlace(buffer.data(), buffer.size);
  ASSERT_NE(rig, nullptr);
  const std::uint32_t size = kwmGetSizeofModel(rig);
  EXPECT_EQ(kwmGetSizeofModel(rig), size);
  AlignedBuffer block = AlignedBuffer::of(size + 16, 16);

  LogCapture log;
  EXPECT_EQ(kwmInitializeModelInPlace(nullptr, block.data(), size), nullptr);
  EXPECT_EQ(kwmInitializeModelInPlace(rig, nullptr, size), nullptr);
  EXPECT_EQ(kwmInitializeModelInPlace(rig, block.data() + 8, size), nullptr);
  EXPECT_EQ(kwmInitializeModelInPlace(rig, block.data(), size - 1), nullptr);
  const std::vector<std::string> expected = {
      rejected("kwmInitializeModelInPlace", "\"rig\" is invalid."),
      rejected("kwmInitializeModelInPlace", "\"address\" is null."),
      rejected("kwmInitializeModelInPlace", "\"address\" alignment is invalid."),
      rejected("kwmInitializeModelInPlace", "\"size\" is invalid"),
  };
  EXPECT_EQ(log.messages(), expected);
  for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(block.data()[i], 0) << "written at " << i;

  kwmModel* model = kwmInitializeModelInPlace(rig, block.data(), size);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(static_cast<void*>(model), static_cast<void*>(block.data()));
  EXPECT_EQ(kwmGetDrawableCount(model), 6);
  // A second instance of the same rig is independent of the first.
  AlignedBuffer other = AlignedBuffer::of(size, 16);
  kwmModel* second = kwmInitializeModelInPlace(rig, other.data(), size);
  ASSERT_NE(second, nullptr);
  kwmGetParameterValues(model)[0] = 1.0f;
  kwmUpdateModel(model);
  EXPECT_EQ(kwmGetParameterValues(second)[0], 0.0f);
}

TEST(ModelCoreInterface, CanvasInfoChecksEachOutputBeforeWriting) {
  const LoadedModel loaded = LoadedModel::load(sampleFile());
  ASSERT_NE(loaded.model, nullptr);
  float size[2] = {-1.0f, -1.0f};
  float origin[2] = {-1.0f, -1.0f};
  float pixelsPerUnit = -1.0f;
  {
    LogCapture log;
    kwmReadCanvasInfo(loaded.model, size, nullptr, &pixelsPerUnit);
    kwmReadCanvasInfo(loaded.model, nullptr, origin, &pixelsPerUnit);
    kwmReadCanvasInfo(loaded.model, size, origin, nullptr);
    kwmReadCanvasInfo(nullptr, size, origin, &pixelsPerUnit);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  rejected("kwmReadCanvasInfo", "\"outOriginInPixels\" is null."),
                                  rejected("kwmReadCanvasInfo", "\"outSizeInPixels\" is null."),
                                  rejected("kwmReadCanvasInfo", "\"outPixelsPerUnit\" is null."),
                                  rejected("kwmReadCanvasInfo", "\"model\" is invalid."),
                              }));
    EXPECT_EQ(size[0], -1.0f);
    EXPECT_EQ(origin[0], -1.0f);
    EXPECT_EQ(pixelsPerUnit, -1.0f);
  }
  kwmReadCanvasInfo(loaded.model, size, origin, &pixelsPerUnit);
  EXPECT_EQ(size[0], 1000.0f);
  EXPECT_EQ(size[1], 1000.0f);
  EXPECT_EQ(origin[0], 500.0f);
  EXPECT_EQ(origin[1], 500.0f);
  EXPECT_EQ(pixelsPerUnit, 1000.0f);
}

TEST(ModelCoreInterface, GettersExposeTheFileAndTheInstance) {
  const LoadedModel loaded = LoadedModel::load(sampleFile());
  ASSERT_NE(loaded.model, nullptr);
  kwmModel* m = loaded.model;
  EXPECT_EQ(kwmGetParameterCount(m), 7);
  EXPECT_STREQ(kwmGetParameterIds(m)[2], "Param02");
  EXPECT_EQ(kwmGetParameterMinimumValues(m)[0], -1.0f);
  EXPECT_EQ(kwmGetParameterMaximumValues(m)[0], 1.0f);
  EXPECT_EQ(kwmGetParameterDefaultValues(m)[0], 0.0f);
  EXPECT_EQ(kwmGetParameterValues(m)[0], 0.0f);
  EXPECT_EQ(kwmGetParameterRepeats(m)[3], 1);
  EXPECT_EQ(kwmGetPartCount(m), 5);
  EXPECT_STREQ(kwmGetPartIds(m)[4], "Part04");
  EXPECT_EQ(kwmGetPartOpacities(m)[0], 1.0f);
  EXPECT_STREQ(kwmGetDrawableIds(m)[5], "ArtMesh05");
  EXPECT_EQ(kwmGetDrawableConstantFlags(m)[0], 0);
  EXPECT_EQ(kwmGetDrawableTextureIndices(m)[0], 0);
  EXPECT_EQ(kwmGetDrawableVertexCounts(m)[0], 6);
  EXPECT_EQ(kwmGetDrawableIndexCounts(m)[0], 12);
  EXPECT_EQ(kwmGetDrawableParentPartIndices(m)[1], 2);
  EXPECT_EQ(kwmGetDrawableMultiplyColors(m)[3], 1.0f);
  EXPECT_EQ(kwmGetDrawableScreenColors(m)[3], 1.0f);
}

}  // namespace
}  // namespace kw::rig::test
