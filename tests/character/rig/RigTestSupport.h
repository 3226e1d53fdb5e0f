#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character/rig/ModelCore.h"
#include "character/rig/ModelInstance.h"
#include "tools/rig3/Rig3Writer.h"

namespace kw::rig::test {

// A buffer at a chosen alignment, as the core's callers must provide.
struct AlignedBuffer {
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> memory;
  std::uint32_t size = 0;

  static AlignedBuffer of(std::size_t size, std::size_t alignment) {
    AlignedBuffer b;
    const std::size_t rounded = ((size + alignment - 1) / alignment) * alignment;
    b.memory.reset(static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)));
    std::memset(b.memory.get(), 0, rounded == 0 ? alignment : rounded);
    b.size = static_cast<std::uint32_t>(size);
    return b;
  }
  static AlignedBuffer copyOf(const std::vector<std::uint8_t>& bytes) {
    AlignedBuffer b = of(bytes.size(), 64);
    std::memcpy(b.memory.get(), bytes.data(), bytes.size());
    return b;
  }
  std::uint8_t* data() const { return memory.get(); }
  std::vector<std::uint8_t> bytes() const { return {data(), data() + size}; }
};

// Collects what the core logs while it is alive.
class LogCapture {
 public:
  LogCapture() {
    messages().clear();
    kwmSetLogFunction(&record);
  }
  ~LogCapture() { kwmSetLogFunction(nullptr); }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
  }

 private:
  static void record(const char* message) { messages().push_back(message); }
};

// A revived rig and one initialised instance of it.
struct LoadedModel {
  AlignedBuffer rig;
  AlignedBuffer block;
  kwmModel* model = nullptr;

  static LoadedModel load(const std::vector<std::uint8_t>& file, bool checkFirst = true);
  ModelInstance& instance() const { return *reinterpret_cast<ModelInstance*>(model); }
  void set(std::int32_t parameter, float value) const { kwmGetParameterValues(model)[parameter] = value; }
  void update() const { kwmUpdateModel(model); }
  std::vector<float> positions(std::int32_t drawable) const {
    const float* p = kwmGetDrawableVertexPositions(model)[drawable];
    return {p, p + 2 * kwmGetDrawableVertexCounts(model)[drawable]};
  }
};

inline LoadedModel LoadedModel::load(const std::vector<std::uint8_t>& file, bool checkFirst) {
  LoadedModel loaded;
  loaded.rig = AlignedBuffer::copyOf(file);
  if (checkFirst && kwmHasRigConsistency(loaded.rig.data(), loaded.rig.size) != 1) return loaded;
  kwmRig* rig = kwmReviveRigInPlace(loaded.rig.data(), loaded.rig.size);
  if (rig == nullptr) return loaded;
  const std::uint32_t size = kwmGetSizeofModel(rig);
  loaded.block = AlignedBuffer::of(size, 16);
  loaded.model = kwmInitializeModelInPlace(rig, loaded.block.data(), size);
  return loaded;
}

// Building blocks for small fixtures.
inline rig3::Parameter parameter(const char* id, float minimum = -1.0f, float maximum = 1.0f) {
  rig3::Parameter p;
  p.id = id;
  p.minimum = minimum;
  p.maximum = maximum;
  return p;
}

// A mesh of `points` vertices whose keyforms are produced by `at(keyformIndex, vertex)`.
template <class At>
rig3::ArtMesh mesh(const char* id, std::int32_t points, std::vector<rig3::Axis> axes, At at) {
  rig3::ArtMesh m;
  m.id = id;
  for (std::int32_t v = 0; v < points; ++v) {
    m.uvs.push_back(0.1f * static_cast<float>(v));
    m.uvs.push_back(0.25f);
  }
  for (std::int32_t v = 0; v + 2 < points; ++v) {
    m.indices.push_back(static_cast<std::uint16_t>(v));
    m.indices.push_back(static_cast<std::uint16_t>(v + 1));
    m.indices.push_back(static_cast<std::uint16_t>(v + 2));
  }
  std::size_t keyforms = 1;
  for (const auto& a : axes) keyforms *= a.keys.size();
  m.axes = std::move(axes);
  for (std::size_t k = 0; k < keyforms; ++k) {
    rig3::ArtMeshKeyform keyform;
    for (std::int32_t v = 0; v < points; ++v) {
      const auto xy = at(k, v);
      keyform.positions.push_back(xy.first);
      keyform.positions.push_back(xy.second);
    }
    m.keyforms.push_back(keyform);
  }
  return m;
}

inline rig3::DrawOrderGroup groupOfAll(std::int32_t meshes) {
  rig3::DrawOrderGroup group;
  for (std::int32_t a = 0; a < meshes; ++a) group.objects.push_back({rig3::DrawOrderObject::Type::ArtMesh, a, -1});
  return group;
}

}  // namespace kw::rig::test
