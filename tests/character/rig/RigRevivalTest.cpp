#include <gtest/gtest.h>

#include <cstring>

#include "character/rig/RigSections.h"
#include "tests/character/rig/RigTestSupport.h"
#include "tools/rig3/Rig3SampleModels.h"

namespace kw::rig::test {
namespace {

using rig3::ByteOrder;

rig3::CharacterShape smallCharacter() {
  rig3::CharacterShape shape;
  shape.parameters = 12;
  shape.deformers = 8;
  shape.artMeshes = 12;
  shape.verticesPerMesh = 8;
  return shape;
}

std::int32_t offsetOf(const std::vector<std::uint8_t>& file, int section) {
  std::int32_t offset;
  std::memcpy(&offset, file.data() + kOffsetTableStart + 4 * section, 4);
  return offset;
}

std::int32_t readInt(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Every drawable output of a model, for comparing two instances bit for bit.
std::vector<std::uint8_t> outputs(kwmModel* model) {
  std::vector<std::uint8_t> out;
  const auto append = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const std::int32_t n = kwmGetDrawableCount(model);
  for (std::int32_t d = 0; d < n; ++d) {
    append(kwmGetDrawableVertexPositions(model)[d], 8 * static_cast<std::size_t>(kwmGetDrawableVertexCounts(model)[d]));
    append(kwmGetDrawableVertexUvs(model)[d], 8 * static_cast<std::size_t>(kwmGetDrawableVertexCounts(model)[d]));
    append(kwmGetDrawableIndices(model)[d], 2 * static_cast<std::size_t>(kwmGetDrawableIndexCounts(model)[d]));
    append(kwmGetDrawableMasks(model)[d], 4 * static_cast<std::size_t>(kwmGetDrawableMaskCounts(model)[d]));
  }
  append(kwmGetDrawableOpacities(model), 4 * static_cast<std::size_t>(n));
  append(kwmGetDrawableRenderOrders(model), 4 * static_cast<std::size_t>(n));
  append(kwmGetDrawableDynamicFlags(model), static_cast<std::size_t>(n));
  append(kwmGetDrawableMultiplyColors(model), 16 * static_cast<std::size_t>(n));
  append(kwmGetDrawableScreenColors(model), 16 * static_cast<std::size_t>(n));
  return out;
}

class RevivalByVersion : public ::testing::TestWithParam<int> {};

// Each version revives from either byte order, and the twins agree exactly,
// after initialisation and after moving every parameter.
TEST_P(RevivalByVersion, LittleAndBigEndianTwinsUpdateIdentically) {
  const int version = GetParam();
  const rig3::Model model = rig3::characterModel(smallCharacter(), version);
  const LoadedModel little = LoadedModel::load(rig3::writeRig3(model, version, ByteOrder::Little));
  const LoadedModel big = LoadedModel::load(rig3::writeRig3(model, version, ByteOrder::Big));
  ASSERT_NE(little.model, nullptr);
  ASSERT_NE(big.model, nullptr);
  EXPECT_EQ(big.rig.data()[5], 0);
  EXPECT_EQ(kwmGetRigVersion(big.rig.data(), big.rig.size), static_cast<std::uint32_t>(version));
  EXPECT_EQ(outputs(little.model), outputs(big.model));

  const std::int32_t parameters = kwmGetParameterCount(little.model);
  for (int frame = 0; frame < 5; ++frame) {
    for (std::int32_t p = 0; p < parameters; ++p) {
      const float value = 0.9f * static_cast<float>(((p * 7 + frame * 3) % 11) - 5) / 5.0f;
      little.set(p, value < 0 && p == parameters - 1 ? -value : value);
      big.set(p, value < 0 && p == parameters - 1 ? -value : value);
    }
    kwmResetDrawableDynamicFlags(little.model);
    kwmResetDrawableDynamicFlags(big.model);
    little.update();
    big.update();
    ASSERT_EQ(outputs(little.model), outputs(big.model)) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, RevivalByVersion, ::testing::Values(1, 2, 3, 4, 5));

// With canvas flag bit 0 set, revival writes only the address table, the
// run-time address spaces and (here) the mask lists that held -1 entries.
TEST(RigRevival, TouchesOnlyAddressesWhenNoMirroringIsNeeded) {
  const std::vector<std::uint8_t> file =
      rig3::writeRig3(rig3::characterModel(smallCharacter(), 5), 5, ByteOrder::Little);
  AlignedBuffer buffer = AlignedBuffer::copyOf(file);
  ASSERT_EQ(kwmHasRigConsistency(buffer.data(), buffer.size), 1);
  ASSERT_NE(kwmReviveRigInPlace(buffer.data(), buffer.size), nullptr);

  std::vector<bool> mayChange(file.size(), false);
  for (std::size_t i = kAddressTableStart; i < kMinimumFileSize; ++i) mayChange[i] = true;
  const std::int32_t* counts = reinterpret_cast<const std::int32_t*>(file.data() + offsetOf(file, SecCounts));
  for (int s = 0; s < kSectionCount; ++s) {
    if (kSections[s].element != Element::Address && s != SecMasks && s != SecArtMeshMaskCount) continue;
    const std::size_t start = static_cast<std::size_t>(offsetOf(file, s));
    const std::size_t bytes = static_cast<std::size_t>(counts[kSections[s].count]) * elementSize(kSections[s].element);
    for (std::size_t i = start; i < start + bytes; ++i) mayChange[i] = true;
  }
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (!mayChange[i]) {
      ASSERT_EQ(buffer.data()[i], file[i]) << "byte " << i;
    }
  }
}

TEST(RigRevival, MirrorsTextureSpaceWhenTheVerticalAxisRunsTheOtherWay) {
  rig3::Model model = rig3::characterModel(smallCharacter(), 4);
  model.canvas.verticalAxisUp = false;
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 4, ByteOrder::Little));
  ASSERT_NE(loaded.model, nullptr);
  for (std::int32_t d = 0; d < kwmGetDrawableCount(loaded.model); ++d) {
    const rig3::ArtMesh& mesh = model.artMeshes[d];
    const std::uint16_t* indices = kwmGetDrawableIndices(loaded.model)[d];
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      EXPECT_EQ(indices[t], mesh.indices[t + 2]);
      EXPECT_EQ(indices[t + 1], mesh.indices[t + 1]);
      EXPECT_EQ(indices[t + 2], mesh.indices[t]);
    }
    const float* uvs = kwmGetDrawableVertexUvs(loaded.model)[d];
    for (std::size_t i = 0; i < mesh.uvs.size(); i += 2) {
      EXPECT_EQ(uvs[i], mesh.uvs[i]);
      EXPECT_EQ(uvs[i + 1], 1.0f - mesh.uvs[i + 1]);
    }
  }
}

TEST(RigRevival, CleansMaskListsOfNegativeEntries) {
  rig3::Model model;
  model.parameters = {parameter("P")};
  for (int a = 0; a < 8; ++a) {
    std::string id = "Mesh" + std::to_string(a);
    model.artMeshes.push_back(mesh(
        id.c_str(), 3, {}, [](std::size_t, std::int32_t v) { return std::make_pair(static_cast<float>(v), 0.0f); }));
  }
  model.artMeshes[0].masks = {-1, 5, -1, 7};
  model.artMeshes[1].masks = {-1, -1};
  model.artMeshes[2].masks = {3};
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 3, ByteOrder::Big));
  ASSERT_NE(loaded.model, nullptr);
  const std::int32_t* counts = kwmGetDrawableMaskCounts(loaded.model);
  const std::int32_t* const* masks = kwmGetDrawableMasks(loaded.model);
  ASSERT_EQ(counts[0], 2);
  EXPECT_EQ(masks[0][0], 5);
  EXPECT_EQ(masks[0][1], 7);
  EXPECT_EQ(counts[1], 0);
  ASSERT_EQ(counts[2], 1);
  EXPECT_EQ(masks[2][0], 3);
}

bool addressSlotIsEmpty(const AlignedBuffer& buffer, int section) {
  std::uint64_t value;
  std::memcpy(&value, buffer.data() + kAddressTableStart + 8 * kSections[section].addressSlot, 8);
  return value == 0;
}

TEST(RigRevival, LeavesTheAddressSlotsOfLaterVersionsAlone) {
  const rig3::Model model = rig3::characterModel(smallCharacter(), 4);
  const LoadedModel v4 = LoadedModel::load(rig3::writeRig3(model, 4, ByteOrder::Little));
  ASSERT_NE(v4.model, nullptr);
  for (int s = SecWarpKeyformMultiplyIndex; s < kSectionCount; ++s) EXPECT_TRUE(addressSlotIsEmpty(v4.rig, s)) << s;
  EXPECT_FALSE(addressSlotIsEmpty(v4.rig, SecConstraintWeight));

  const rig3::Model plain = rig3::characterModel(smallCharacter(), 1);
  const LoadedModel v1 = LoadedModel::load(rig3::writeRig3(plain, 1, ByteOrder::Little));
  ASSERT_NE(v1.model, nullptr);
  EXPECT_TRUE(addressSlotIsEmpty(v1.rig, SecWarpQuad));
  EXPECT_EQ(readInt(v1.rig.data() + offsetOf(v1.rig.bytes(), SecCounts) + 4 * CountWarpDeformers), 4);
}

TEST(RigRevival, RefusesABadMagicOrALaterVersion) {
  const std::vector<std::uint8_t> file =
      rig3::writeRig3(rig3::characterModel(smallCharacter(), 2), 2, ByteOrder::Little);
  LogCapture log;

  AlignedBuffer badMagic = AlignedBuffer::copyOf(file);
  badMagic.data()[3] = 'X';
  EXPECT_EQ(kwmReviveRigInPlace(badMagic.data(), badMagic.size), nullptr);
  EXPECT_EQ(badMagic.bytes(), [&] {
    auto f = file;
    f[3] = 'X';
    return f;
  }());
  EXPECT_EQ(kwmGetRigVersion(badMagic.data(), badMagic.size), 0u);

  AlignedBuffer later = AlignedBuffer::copyOf(file);
  later.data()[4] = 6;
  EXPECT_EQ(kwmReviveRigInPlace(later.data(), later.size), nullptr);

  ASSERT_EQ(log.messages().size(), 3u);
  EXPECT_EQ(log.messages()[0], "[KWM] [E]kwmReviveRigInPlace is failed. Corrupted  rig3 file.\n");
  EXPECT_EQ(log.messages()[1], "[KWM] [E]kwmGetRigVersion is failed. Corrupted rig3 file.\n");
  EXPECT_EQ(
      log.messages()[2],
      "[KWM] [E]kwmReviveRigInPlace is failed. The Core unsupport later than rig3 ver:[5]. This rig3 ver is [6].\n");
}

TEST(RigRevival, RevivesVersionZeroAsVersionOne) {
  std::vector<std::uint8_t> file = rig3::writeRig3(rig3::characterModel(smallCharacter(), 1), 1, ByteOrder::Little);
  const LoadedModel one = LoadedModel::load(file, false);
  file[4] = 0;
  const LoadedModel zero = LoadedModel::load(file, false);
  ASSERT_NE(zero.model, nullptr);
  EXPECT_EQ(outputs(zero.model), outputs(one.model));
}

}  // namespace
}  // namespace kw::rig::test
