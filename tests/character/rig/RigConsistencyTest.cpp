#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "character/rig/RigSections.h"
#include "tests/character/rig/RigTestSupport.h"
#include "tools/rig3/Rig3SampleModels.h"

namespace kw::rig::test {
namespace {

using rig3::ByteOrder;

const std::string kSize = "[KWM] [E]kwmHasRigConsistency: This rig3 size is invalid.\n";
const std::string kFileType = "[KWM] [E]kwmHasRigConsistency: FileType is invalid.\n";
const std::string kHeader = "[KWM] [E]kwmHasRigConsistency: Header section is invalid.\n";
const std::string kData = "[KWM] [E]kwmHasRigConsistency: Data section is invalid.\n";

rig3::CharacterShape smallCharacter() {
  rig3::CharacterShape shape;
  shape.parameters = 8;
  shape.deformers = 6;
  shape.artMeshes = 8;
  shape.verticesPerMesh = 6;
  return shape;
}

// Edits a little-endian file in place: the n-th element of a section.
struct FileEditor {
  std::vector<std::uint8_t>& file;

  std::int32_t offset(int section) const {
    std::int32_t v;
    std::memcpy(&v, file.data() + kOffsetTableStart + 4 * section, 4);
    return v;
  }
  void setOffset(int section, std::int32_t value) const {
    std::memcpy(file.data() + kOffsetTableStart + 4 * section, &value, 4);
  }
  void setInt(int section, std::int32_t n, std::int32_t value) const {
    std::memcpy(file.data() + offset(section) + 4 * n, &value, 4);
  }
  std::int32_t count(int slot) const {
    std::int32_t v;
    std::memcpy(&v, file.data() + offset(SecCounts) + 4 * slot, 4);
    return v;
  }
};

rig3::Model warpModel(std::int32_t rows, std::int32_t columns) {
  rig3::Model model;
  model.parameters = {parameter("P")};
  rig3::Deformer warp;
  warp.id = "Warp";
  warp.rows = rows;
  warp.columns = columns;
  warp.warpKeyforms.resize(1);
  warp.warpKeyforms[0].points.assign(2 * static_cast<std::size_t>((rows + 1) * (columns + 1)), 0.0f);
  model.deformers.push_back(warp);
  return model;
}

struct FailureCase {
  const char* name;
  int version;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  std::string message;  // empty: the file passes
};

std::string check(std::vector<std::uint8_t> file) {
  AlignedBuffer buffer = AlignedBuffer::copyOf(file);
  LogCapture log;
  const std::int32_t result = kwmHasRigConsistency(buffer.data(), buffer.size);
  if (result == 1) return log.messages().empty() ? "" : "passed with a message";
  return log.messages().size() == 1 ? log.messages()[0] : "expected one message";
}

TEST(RigConsistency, MapsEachFailureToItsMessage) {
  const FailureCase cases[] = {
      {"sound file", 5, [](auto&) {}, ""},
      {"shorter than the header", 5, [](auto& f) { f.resize(1856); }, kSize},
      {"wrong magic", 5, [](auto& f) { f[0] = 'X'; }, kFileType},
      {"version 0", 5, [](auto& f) { f[4] = 0; }, "[KWM] [E]kwmHasRigConsistency: This rig3 ver is invalid [ver:0].\n"},
      {"version 6", 5, [](auto& f) { f[4] = 6; },
       "[KWM] [E]kwmHasRigConsistency: The Core unsupport later than rig3 ver:[5]. This rig3 ver is [6].\n"},
      {"canvas inside the count table", 5,
       [](auto& f) { FileEditor{f}.setOffset(SecCanvas, FileEditor{f}.offset(SecCounts) + 128); }, kHeader},
      {"overlapping sections", 5,
       [](auto& f) { FileEditor{f}.setOffset(SecPartIds, FileEditor{f}.offset(SecPartIdAddresses)); }, kHeader},
      {"section past the end", 5,
       [](auto& f) { FileEditor{f}.setOffset(SecGlueBlendBindingCount, static_cast<std::int32_t>(f.size())); },
       kHeader},
      {"count table over the address table", 5, [](auto& f) { FileEditor{f}.setOffset(SecCounts, 704); }, kHeader},
      {"misaligned section", 5,
       [](auto& f) { FileEditor{f}.setOffset(SecPartParent, FileEditor{f}.offset(SecPartParent) + 2); }, kHeader},
      {"negative count", 5, [](auto& f) { FileEditor{f}.setInt(SecCounts, CountGlues, -1); }, kHeader},
      {"part parent -2", 5, [](auto& f) { FileEditor{f}.setInt(SecPartParent, 1, -2); }, kData},
      {"part parent -1", 5, [](auto& f) { FileEditor{f}.setInt(SecPartParent, 1, -1); }, ""},
      {"id without a terminator", 5,
       [](auto& f) { std::memset(f.data() + FileEditor{f}.offset(SecArtMeshIds), 'a', kIdSize); }, kData},
      {"deformer type 2", 5, [](auto& f) { FileEditor{f}.setInt(SecDeformerType, 0, 2); }, kData},
      {"mask entry -2", 5, [](auto& f) { FileEditor{f}.setInt(SecMasks, 0, -2); }, kData},
      {"keyform run past the end", 5, [](auto& f) { FileEditor{f}.setInt(SecArtMeshKeyformCount, 7, 20); }, kData},
      {"colour index at the colour count", 5,
       [](auto& f) {
         FileEditor e{f};
         e.setInt(SecArtMeshKeyformMultiplyIndex, 0, e.count(CountMultiplyColors));
       },
       kData},
      {"glue vertex past its mesh", 5,
       [](auto& f) {
         const std::uint16_t vertex = 6;
         std::memcpy(f.data() + FileEditor{f}.offset(SecGlueInfoVertex), &vertex, 2);
       },
       kData},
      {"triangle index past the vertices", 5,
       [](auto& f) {
         FileEditor e{f};
         const std::uint16_t index = 6;
         std::memcpy(f.data() + e.offset(SecPositionIndices), &index, 2);
       },
       kData},
      {"grid larger than the keyform run", 5, [](auto& f) { FileEditor{f}.setInt(SecArtMeshKeyformCount, 0, 8); },
       kData},
      {"blend shape keys beyond its keyforms", 5,
       [](auto& f) { FileEditor{f}.setInt(SecBlendKeyformBindingKeyformCount, 0, 1); }, kData},
      {"blend base key outside its keys", 4, [](auto& f) { FileEditor{f}.setInt(SecBlendBindingBaseKey, 0, 2); },
       kData},
  };
  for (const FailureCase& c : cases) {
    std::vector<std::uint8_t> file =
        rig3::writeRig3(rig3::characterModel(smallCharacter(), c.version), c.version, ByteOrder::Little);
    c.damage(file);
    EXPECT_EQ(check(file), c.message) << c.name;
  }
}

TEST(RigConsistency, ChecksWarpGridPointCounts) {
  std::vector<std::uint8_t> file = rig3::writeRig3(warpModel(2, 3), 5, ByteOrder::Little);
  EXPECT_EQ(check(file), "");
  FileEditor{file}.setInt(SecWarpPointCount, 0, 11);
  EXPECT_EQ(check(file), kData);
}

TEST(RigConsistency, LeavesAPassingBigEndianFileLittleEndian) {
  const rig3::Model model = rig3::characterModel(smallCharacter(), 5);
  const std::vector<std::uint8_t> little = rig3::writeRig3(model, 5, ByteOrder::Little);
  AlignedBuffer big = AlignedBuffer::copyOf(rig3::writeRig3(model, 5, ByteOrder::Big));
  ASSERT_EQ(kwmHasRigConsistency(big.data(), big.size), 1);
  EXPECT_EQ(big.bytes(), little);  // converted once; revival will not convert again
  const LoadedModel fromBig = LoadedModel::load(big.bytes(), false);
  const LoadedModel fromLittle = LoadedModel::load(little, false);
  ASSERT_NE(fromBig.model, nullptr);
  EXPECT_EQ(fromBig.positions(3), fromLittle.positions(3));
}

TEST(RigConsistency, HeaderFailureLeavesABigEndianFileAsItCame) {
  std::vector<std::uint8_t> file = rig3::writeRig3(rig3::characterModel(smallCharacter(), 5), 5, ByteOrder::Big);
  file[kOffsetTableStart + 4 * SecCanvas + 3] ^= 0x40;  // canvas offset moved (big-endian low byte)
  AlignedBuffer buffer = AlignedBuffer::copyOf(file);
  LogCapture log;
  EXPECT_EQ(kwmHasRigConsistency(buffer.data(), buffer.size), 0);
  EXPECT_EQ(buffer.bytes(), file);
}

TEST(RigConsistency, DataFailureLeavesABigEndianFileConverted) {
  const rig3::Model model = rig3::characterModel(smallCharacter(), 5);
  std::vector<std::uint8_t> little = rig3::writeRig3(model, 5, ByteOrder::Little);
  std::vector<std::uint8_t> big = rig3::writeRig3(model, 5, ByteOrder::Big);
  const std::int32_t at = FileEditor{little}.offset(SecPartParent) + 4;
  little[at] = 0xFE;  // -2 in both orders once converted
  little[at + 1] = little[at + 2] = little[at + 3] = 0xFF;
  big[at] = big[at + 1] = big[at + 2] = 0xFF;
  big[at + 3] = 0xFE;
  AlignedBuffer buffer = AlignedBuffer::copyOf(big);
  LogCapture log;
  EXPECT_EQ(kwmHasRigConsistency(buffer.data(), buffer.size), 0);
  EXPECT_EQ(log.messages(), std::vector<std::string>{kData});
  EXPECT_EQ(buffer.bytes(), little);
}

// Damaged files go through the consistency test; those that pass must
// revive, initialise and update without touching memory outside their
// buffers (the sanitizer build watches).
TEST(RigConsistency, MutatedFilesThatPassAreSafeToUse) {
  std::mt19937 random(20241213);
  int passed = 0;
  for (int version = 1; version <= 5; ++version) {
    const std::vector<std::uint8_t> original = rig3::writeRig3(rig3::characterModel(smallCharacter(), version), version,
                                                               version % 2 == 0 ? ByteOrder::Big : ByteOrder::Little);
    for (int round = 0; round < 400; ++round) {
      std::vector<std::uint8_t> file = original;
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = random() % file.size();
        switch (random() % 3) {
          case 0:
            file[at] = static_cast<std::uint8_t>(random());
            break;
          case 1:
            file[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
          default:
            file[at] = static_cast<std::uint8_t>(file[at] + 1);
            break;
        }
      }
      AlignedBuffer buffer = AlignedBuffer::copyOf(file);
      LogCapture log;
      if (kwmHasRigConsistency(buffer.data(), buffer.size) != 1) continue;
      ++passed;
      kwmRig* rig = kwmReviveRigInPlace(buffer.data(), buffer.size);
      ASSERT_NE(rig, nullptr);
      const std::uint32_t size = kwmGetSizeofModel(rig);
      if (size == 0 || size > (64u << 20)) continue;
      AlignedBuffer block = AlignedBuffer::of(size, 16);
      kwmModel* model = kwmInitializeModelInPlace(rig, block.data(), size);
      ASSERT_NE(model, nullptr);
      float* values = kwmGetParameterValues(model);
      for (int frame = 0; frame < 3; ++frame) {
        for (std::int32_t p = 0; p < kwmGetParameterCount(model); ++p) {
          values[p] = static_cast<float>(static_cast<int>(random() % 41) - 20) / 10.0f;
        }
        kwmResetDrawableDynamicFlags(model);
        kwmUpdateModel(model);
      }
    }
  }
  EXPECT_GT(passed, 0);
}

}  // namespace
}  // namespace kw::rig::test
