#include "tools/rig3/Rig3Writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "character/rig/RigSections.h"

namespace kw::rig3 {

using namespace kw::rig;

namespace {

void require(bool condition, const std::string& what) {
  if (!condition) throw std::invalid_argument("rig3 writer: " + what);
}

// The bytes of every section, appended element by element in the file's
// byte order.
class Sections {
 public:
  explicit Sections(ByteOrder order) : order_(order) {}

  void i32(int section, std::int32_t value) { put(section, &value, 4); }
  void f32(int section, float value) { put(section, &value, 4); }
  void u16(int section, std::uint16_t value) { put(section, &value, 2); }
  void u8(int section, std::uint8_t value) { bytes_[section].push_back(value); }
  void address(int section) { bytes_[section].insert(bytes_[section].end(), 8, 0); }
  void id(int section, const std::string& text) {
    require(text.size() < kIdSize, "id longer than 63 bytes: " + text);
    std::vector<std::uint8_t>& out = bytes_[section];
    const std::size_t at = out.size();
    out.resize(at + kIdSize, 0);
    std::memcpy(out.data() + at, text.data(), text.size());
  }

  // Appends an id together with its run-time address slot.
  void named(int addresses, int ids, const std::string& text) {
    address(addresses);
    id(ids, text);
  }

  const std::vector<std::uint8_t>& bytes(int section) const { return bytes_[section]; }

  void storeInt32(std::uint8_t* at, std::int32_t value) const { store(at, &value, 4); }
  void storeFloat(std::uint8_t* at, float value) const { store(at, &value, 4); }

 private:
  void store(std::uint8_t* at, const void* value, std::size_t width) const {
    std::memcpy(at, value, width);
    if (order_ == ByteOrder::Big) std::reverse(at, at + width);
  }

  void put(int section, const void* value, std::size_t width) {
    std::uint8_t raw[4];
    store(raw, value, width);
    bytes_[section].insert(bytes_[section].end(), raw, raw + width);
  }

  ByteOrder order_;
  std::array<std::vector<std::uint8_t>, kSectionCount> bytes_;
};

std::size_t gridSize(const std::vector<Axis>& axes) {
  std::size_t size = 1;
  for (const Axis& axis : axes) size *= axis.keys.size();
  return size;
}

// Parameter bindings (one per distinct parameter and key list, grouped by
// parameter) and keyform bindings (one per distinct axis list).
class Bindings {
 public:
  explicit Bindings(const Model& model) : model_(model) {}

  void collect(const std::vector<Axis>& axes) {
    for (const Axis& axis : axes) {
      require(axis.parameter >= 0 && axis.parameter < static_cast<std::int32_t>(model_.parameters.size()),
              "axis names an unknown parameter");
      require(!model_.parameters[axis.parameter].blendShape, "an axis cannot use a blend-shape parameter");
      parameterBindings_.emplace(Key{axis.parameter, axis.keys}, 0);
    }
  }

  // Numbers the parameter bindings in (parameter, keys) order, so that each
  // parameter's bindings are contiguous.
  void number() {
    std::int32_t next = 0;
    for (auto& [key, index] : parameterBindings_) index = next++;
  }

  std::int32_t keyformBinding(const std::vector<Axis>& axes) {
    std::vector<std::int32_t> list;
    for (const Axis& axis : axes) list.push_back(parameterBindings_.at(Key{axis.parameter, axis.keys}));
    auto [it, added] = keyformBindings_.emplace(list, static_cast<std::int32_t>(keyformOrder_.size()));
    if (added) keyformOrder_.push_back(list);
    return it->second;
  }

  void write(Sections& s) const {
    std::int32_t keys = 0;
    for (std::size_t p = 0; p < model_.parameters.size(); ++p) {
      std::int32_t first = -1;
      std::int32_t count = 0;
      for (const auto& [key, index] : parameterBindings_) {
        if (key.first != static_cast<std::int32_t>(p)) continue;
        if (first < 0) first = index;
        ++count;
      }
      s.i32(SecParameterFirstBinding, first < 0 ? 0 : first);
      s.i32(SecParameterBindingCount, count);
    }
    for (const auto& [key, index] : parameterBindings_) {
      s.i32(SecParameterBindingFirstKey, keys);
      s.i32(SecParameterBindingKeyCount, static_cast<std::int32_t>(key.second.size()));
      for (float k : key.second) s.f32(SecKeys, k);
      keys += static_cast<std::int32_t>(key.second.size());
    }
    std::int32_t entries = 0;
    for (const auto& list : keyformOrder_) {
      s.i32(SecKeyformBindingFirstIndex, entries);
      s.i32(SecKeyformBindingIndexCount, static_cast<std::int32_t>(list.size()));
      for (std::int32_t b : list) s.i32(SecParameterBindingIndices, b);
      entries += static_cast<std::int32_t>(list.size());
    }
  }

  std::int32_t keyCount() const {
    std::int32_t n = 0;
    for (const auto& entry : parameterBindings_) n += static_cast<std::int32_t>(entry.first.second.size());
    return n;
  }

 private:
  using Key = std::pair<std::int32_t, std::vector<float>>;
  const Model& model_;
  std::map<Key, std::int32_t> parameterBindings_;
  std::map<std::vector<std::int32_t>, std::int32_t> keyformBindings_;
  std::vector<std::vector<std::int32_t>> keyformOrder_;
};

class Writer {
 public:
  Writer(const Model& model, int version, ByteOrder order)
      : m_(model), version_(version), order_(order), s_(order), bindings_(model) {}

  std::vector<std::uint8_t> run() {
    require(version_ >= 1 && version_ <= kLatestVersion, "version must be 1 to 5");
    validate();
    splitDeformers();
    for (const Part& p : m_.parts) bindings_.collect(p.axes);
    for (const Deformer& d : m_.deformers) bindings_.collect(d.axes);
    for (const ArtMesh& a : m_.artMeshes) bindings_.collect(a.axes);
    for (const Glue& g : m_.glues) bindings_.collect(g.axes);
    bindings_.number();

    writeParts();
    writeDeformers();
    writeArtMeshes();
    writeParameters();
    writeGlues();
    writeGroups();
    bindings_.write(s_);
    writeBlendShapes();
    return assemble();
  }

 private:
  void validate() const {
    const auto count = [](const auto& list) { return static_cast<std::int32_t>(list.size()); };
    for (const Part& p : m_.parts) {
      require(p.keyforms.size() == gridSize(p.axes), "part " + p.id + ": one keyform per grid point");
      require(p.parent >= -1 && p.parent < count(m_.parts), "part " + p.id + ": parent out of range");
    }
    for (const Deformer& d : m_.deformers) {
      if (d.type == DeformerType::Warp) {
        require(d.warpKeyforms.size() == gridSize(d.axes), "warp " + d.id + ": one keyform per grid point");
        const std::size_t floats = 2 * static_cast<std::size_t>(d.rows + 1) * static_cast<std::size_t>(d.columns + 1);
        for (const WarpKeyform& k : d.warpKeyforms) require(k.points.size() == floats, "warp " + d.id + ": grid size");
      } else {
        require(d.rotationKeyforms.size() == gridSize(d.axes), "rotation " + d.id + ": one keyform per grid point");
      }
      require(d.parentDeformer >= -1 && d.parentDeformer < count(m_.deformers), "deformer " + d.id + ": parent");
    }
    for (const ArtMesh& a : m_.artMeshes) {
      require(a.uvs.size() % 2 == 0, "art mesh " + a.id + ": uv pairs");
      require(a.keyforms.size() == gridSize(a.axes), "art mesh " + a.id + ": one keyform per grid point");
      for (const ArtMeshKeyform& k : a.keyforms) {
        require(k.positions.size() == a.uvs.size(), "art mesh " + a.id + ": one position per vertex");
      }
    }
    for (const Glue& g : m_.glues) {
      require(g.keyforms.size() == gridSize(g.axes), "glue " + g.id + ": one keyform per grid point");
      require(g.firstMesh >= 0 && g.firstMesh < count(m_.artMeshes) && g.secondMesh >= 0 &&
                  g.secondMesh < count(m_.artMeshes),
              "glue " + g.id + ": art mesh out of range");
    }
    for (const BlendShape& b : m_.blendShapes) {
      const bool late =
          b.family == BlendTarget::Part || b.family == BlendTarget::Rotation || b.family == BlendTarget::Glue;
      require(version_ >= (late ? 5 : 4), "blend shapes of this family need a later version");
      require(b.parameter >= 0 && b.parameter < count(m_.parameters) && m_.parameters[b.parameter].blendShape,
              "a blend shape needs a blend-shape parameter");
      require(b.baseKey >= 0 && b.baseKey < count(b.keys), "blend shape base key out of range");
    }
    if (version_ < 4) {
      for (const Parameter& p : m_.parameters) require(!p.blendShape, "blend-shape parameters need version 4");
    }
  }

  void splitDeformers() {
    for (std::size_t d = 0; d < m_.deformers.size(); ++d) {
      if (m_.deformers[d].type == DeformerType::Warp) {
        typeIndex_.push_back(static_cast<std::int32_t>(warps_.size()));
        warps_.push_back(static_cast<std::int32_t>(d));
      } else {
        typeIndex_.push_back(static_cast<std::int32_t>(rotations_.size()));
        rotations_.push_back(static_cast<std::int32_t>(d));
      }
    }
  }

  bool colors() const { return version_ >= 4; }

  std::int32_t addColor(const Colors& c) {
    s_.f32(SecMultiplyRed, c.multiply[0]);
    s_.f32(SecMultiplyGreen, c.multiply[1]);
    s_.f32(SecMultiplyBlue, c.multiply[2]);
    s_.f32(SecScreenRed, c.screen[0]);
    s_.f32(SecScreenGreen, c.screen[1]);
    s_.f32(SecScreenBlue, c.screen[2]);
    return colorCount_++;
  }

  std::int32_t addPositions(const std::vector<float>& values) {
    const std::int32_t first = positionCount_;
    for (float v : values) s_.f32(SecKeyformPositions, v);
    positionCount_ += static_cast<std::int32_t>(values.size());
    return first;
  }

  void writePartKeyform(const PartKeyform& k) {
    s_.f32(SecPartKeyformDrawOrder, k.drawOrder);
    ++partKeyforms_;
  }

  void writeWarpKeyform(const WarpKeyform& k, std::int32_t color) {
    s_.f32(SecWarpKeyformOpacity, k.opacity);
    s_.i32(SecWarpKeyformFirstPosition, addPositions(k.points));
    if (version_ >= 5) {
      s_.i32(SecWarpKeyformMultiplyIndex, color);
      s_.i32(SecWarpKeyformScreenIndex, color);
    }
    ++warpKeyforms_;
  }

  void writeRotationKeyform(const RotationKeyform& k, std::int32_t color) {
    s_.f32(SecRotationKeyformOpacity, k.opacity);
    s_.f32(SecRotationKeyformAngle, k.angle);
    s_.f32(SecRotationKeyformOriginX, k.originX);
    s_.f32(SecRotationKeyformOriginY, k.originY);
    s_.f32(SecRotationKeyformScale, k.scale);
    s_.i32(SecRotationKeyformReflectX, k.reflectX ? 1 : 0);
    s_.i32(SecRotationKeyformReflectY, k.reflectY ? 1 : 0);
    if (version_ >= 5) {
      s_.i32(SecRotationKeyformMultiplyIndex, color);
      s_.i32(SecRotationKeyformScreenIndex, color);
    }
    ++rotationKeyforms_;
  }

  void writeArtMeshKeyform(const ArtMeshKeyform& k, std::int32_t color) {
    s_.f32(SecArtMeshKeyformOpacity, k.opacity);
    s_.f32(SecArtMeshKeyformDrawOrder, k.drawOrder);
    s_.i32(SecArtMeshKeyformFirstPosition, addPositions(k.positions));
    if (version_ >= 5) {
      s_.i32(SecArtMeshKeyformMultiplyIndex, color);
      s_.i32(SecArtMeshKeyformScreenIndex, color);
    }
    ++artMeshKeyforms_;
  }

  void writeGlueKeyform(const GlueKeyform& k) {
    s_.f32(SecGlueKeyformIntensity, k.intensity);
    ++glueKeyforms_;
  }

  void writeParts() {
    for (const Part& p : m_.parts) {
      s_.named(SecPartIdAddresses, SecPartIds, p.id);
      s_.i32(SecPartKeyformBinding, bindings_.keyformBinding(p.axes));
      s_.i32(SecPartFirstKeyform, partKeyforms_);
      s_.i32(SecPartKeyformCount, static_cast<std::int32_t>(p.keyforms.size()));
      s_.i32(SecPartVisible, p.visible ? 1 : 0);
      s_.i32(SecPartEnabled, p.enabled ? 1 : 0);
      s_.i32(SecPartParent, p.parent);
      for (const PartKeyform& k : p.keyforms) writePartKeyform(k);
    }
  }

  void writeDeformers() {
    for (std::size_t i = 0; i < m_.deformers.size(); ++i) {
      const Deformer& d = m_.deformers[i];
      s_.named(SecDeformerIdAddresses, SecDeformerIds, d.id);
      s_.i32(SecDeformerKeyformBinding, bindings_.keyformBinding(d.axes));
      s_.i32(SecDeformerVisible, d.visible ? 1 : 0);
      s_.i32(SecDeformerEnabled, d.enabled ? 1 : 0);
      s_.i32(SecDeformerParentPart, d.parentPart);
      s_.i32(SecDeformerParentDeformer, d.parentDeformer);
      s_.i32(SecDeformerType, d.type == DeformerType::Warp ? 0 : 1);
      s_.i32(SecDeformerTypeIndex, typeIndex_[i]);
    }
    for (std::int32_t index : warps_) {
      const Deformer& d = m_.deformers[index];
      s_.i32(SecWarpKeyformBinding, bindings_.keyformBinding(d.axes));
      s_.i32(SecWarpFirstKeyform, warpKeyforms_);
      s_.i32(SecWarpKeyformCount, static_cast<std::int32_t>(d.warpKeyforms.size()));
      s_.i32(SecWarpPointCount, (d.rows + 1) * (d.columns + 1));
      s_.i32(SecWarpRows, d.rows);
      s_.i32(SecWarpColumns, d.columns);
      if (version_ >= 2) s_.i32(SecWarpQuad, d.quad ? 1 : 0);
      if (colors()) s_.i32(SecWarpFirstColor, colorCount_);
      const std::int32_t firstColor = colorCount_;
      if (colors()) {
        for (const WarpKeyform& k : d.warpKeyforms) addColor(k.colors);
      }
      std::int32_t c = firstColor;
      for (const WarpKeyform& k : d.warpKeyforms) writeWarpKeyform(k, c++);
    }
    for (std::int32_t index : rotations_) {
      const Deformer& d = m_.deformers[index];
      s_.i32(SecRotationKeyformBinding, bindings_.keyformBinding(d.axes));
      s_.i32(SecRotationFirstKeyform, rotationKeyforms_);
      s_.i32(SecRotationKeyformCount, static_cast<std::int32_t>(d.rotationKeyforms.size()));
      s_.f32(SecRotationBaseAngle, d.baseAngle);
      if (colors()) s_.i32(SecRotationFirstColor, colorCount_);
      const std::int32_t firstColor = colorCount_;
      if (colors()) {
        for (const RotationKeyform& k : d.rotationKeyforms) addColor(k.colors);
      }
      std::int32_t c = firstColor;
      for (const RotationKeyform& k : d.rotationKeyforms) writeRotationKeyform(k, c++);
    }
  }

  void writeArtMeshes() {
    std::int32_t uvs = 0;
    std::int32_t indices = 0;
    std::int32_t masks = 0;
    for (const ArtMesh& a : m_.artMeshes) {
      s_.address(SecArtMeshUvAddresses);
      s_.address(SecArtMeshIndexAddresses);
      s_.address(SecArtMeshMaskAddresses);
      s_.named(SecArtMeshIdAddresses, SecArtMeshIds, a.id);
      s_.i32(SecArtMeshKeyformBinding, bindings_.keyformBinding(a.axes));
      s_.i32(SecArtMeshFirstKeyform, artMeshKeyforms_);
      s_.i32(SecArtMeshKeyformCount, static_cast<std::int32_t>(a.keyforms.size()));
      s_.i32(SecArtMeshVisible, a.visible ? 1 : 0);
      s_.i32(SecArtMeshEnabled, a.enabled ? 1 : 0);
      s_.i32(SecArtMeshParentPart, a.parentPart);
      s_.i32(SecArtMeshParentDeformer, a.parentDeformer);
      s_.i32(SecArtMeshTexture, a.texture);
      s_.u8(SecArtMeshConstantFlags, a.constantFlags);
      s_.i32(SecArtMeshVertexCount, static_cast<std::int32_t>(a.uvs.size() / 2));
      s_.i32(SecArtMeshFirstUv, uvs);
      s_.i32(SecArtMeshFirstIndex, indices);
      s_.i32(SecArtMeshIndexCount, static_cast<std::int32_t>(a.indices.size()));
      s_.i32(SecArtMeshFirstMask, masks);
      s_.i32(SecArtMeshMaskCount, static_cast<std::int32_t>(a.masks.size()));
      for (float v : a.uvs) s_.f32(SecUvs, v);
      for (std::uint16_t i : a.indices) s_.u16(SecPositionIndices, i);
      for (std::int32_t mask : a.masks) s_.i32(SecMasks, mask);
      uvs += static_cast<std::int32_t>(a.uvs.size());
      indices += static_cast<std::int32_t>(a.indices.size());
      masks += static_cast<std::int32_t>(a.masks.size());
      if (colors()) s_.i32(SecArtMeshFirstColor, colorCount_);
      const std::int32_t firstColor = colorCount_;
      if (colors()) {
        for (const ArtMeshKeyform& k : a.keyforms) addColor(k.colors);
      }
      std::int32_t c = firstColor;
      for (const ArtMeshKeyform& k : a.keyforms) writeArtMeshKeyform(k, c++);
    }
  }

  void writeParameters() {
    for (const Parameter& p : m_.parameters) {
      s_.named(SecParameterIdAddresses, SecParameterIds, p.id);
      s_.f32(SecParameterMaximum, p.maximum);
      s_.f32(SecParameterMinimum, p.minimum);
      s_.f32(SecParameterDefault, p.defaultValue);
      s_.i32(SecParameterRepeat, p.repeat ? 1 : 0);
      s_.i32(SecParameterDecimals, p.decimals);
      if (version_ >= 4) {
        s_.address(SecParameterKeyAddresses);
        s_.i32(SecParameterFirstKey, 0);
        s_.i32(SecParameterKeyCount, 0);
        s_.i32(SecParameterType, p.blendShape ? 1 : 0);
      }
    }
  }

  void writeGlues() {
    std::int32_t infos = 0;
    for (const Glue& g : m_.glues) {
      s_.named(SecGlueIdAddresses, SecGlueIds, g.id);
      s_.i32(SecGlueKeyformBinding, bindings_.keyformBinding(g.axes));
      s_.i32(SecGlueFirstKeyform, glueKeyforms_);
      s_.i32(SecGlueKeyformCount, static_cast<std::int32_t>(g.keyforms.size()));
      s_.i32(SecGlueFirstMesh, g.firstMesh);
      s_.i32(SecGlueSecondMesh, g.secondMesh);
      s_.i32(SecGlueFirstInfo, infos);
      s_.i32(SecGlueInfoCount, static_cast<std::int32_t>(2 * g.pairs.size()));
      for (const GluePair& pair : g.pairs) {
        s_.f32(SecGlueInfoWeight, pair.firstWeight);
        s_.f32(SecGlueInfoWeight, pair.secondWeight);
        s_.u16(SecGlueInfoVertex, pair.firstVertex);
        s_.u16(SecGlueInfoVertex, pair.secondVertex);
      }
      infos += static_cast<std::int32_t>(2 * g.pairs.size());
      for (const GlueKeyform& k : g.keyforms) writeGlueKeyform(k);
    }
  }

  std::int32_t drawableTotal(std::size_t group, int depth) const {
    require(depth < 64, "draw order groups nest in a cycle");
    std::int32_t total = 0;
    for (const DrawOrderObject& o : m_.groups[group].objects) {
      if (o.type == DrawOrderObject::Type::ArtMesh)
        ++total;
      else if (o.subGroup >= 0)
        total += drawableTotal(static_cast<std::size_t>(o.subGroup), depth + 1);
    }
    return total;
  }

  void writeGroups() {
    std::int32_t objects = 0;
    for (std::size_t g = 0; g < m_.groups.size(); ++g) {
      const DrawOrderGroup& group = m_.groups[g];
      s_.i32(SecGroupFirstObject, objects);
      s_.i32(SecGroupObjectCount, static_cast<std::int32_t>(group.objects.size()));
      s_.i32(SecGroupDrawableTotal, drawableTotal(g, 0));
      s_.i32(SecGroupMaximum, group.maximum);
      s_.i32(SecGroupMinimum, group.minimum);
      for (const DrawOrderObject& o : group.objects) {
        s_.i32(SecGroupObjectType, static_cast<std::int32_t>(o.type));
        s_.i32(SecGroupObjectIndex, o.index);
        s_.i32(SecGroupObjectSubGroup, o.subGroup);
      }
      objects += static_cast<std::int32_t>(group.objects.size());
    }
  }

  // The keyforms of one blend shape, appended to its family's keyforms.
  std::int32_t writeBlendKeyforms(const BlendShape& b) {
    const std::size_t keys = b.keys.size();
    switch (b.family) {
      case BlendTarget::Part: {
        require(b.partKeyforms.size() == keys, "blend shape: one part keyform per key");
        const std::int32_t first = partKeyforms_;
        for (const PartKeyform& k : b.partKeyforms) writePartKeyform(k);
        return first;
      }
      case BlendTarget::Warp: {
        require(b.warpKeyforms.size() == keys, "blend shape: one warp keyform per key");
        const std::int32_t first = warpKeyforms_;
        for (const WarpKeyform& k : b.warpKeyforms) writeWarpKeyform(k, version_ >= 5 ? addColor(k.colors) : 0);
        return first;
      }
      case BlendTarget::Rotation: {
        require(b.rotationKeyforms.size() == keys, "blend shape: one rotation keyform per key");
        const std::int32_t first = rotationKeyforms_;
        for (const RotationKeyform& k : b.rotationKeyforms) writeRotationKeyform(k, addColor(k.colors));
        return first;
      }
      case BlendTarget::ArtMesh: {
        require(b.artMeshKeyforms.size() == keys, "blend shape: one art mesh keyform per key");
        const std::int32_t first = artMeshKeyforms_;
        for (const ArtMeshKeyform& k : b.artMeshKeyforms) {
          writeArtMeshKeyform(k, version_ >= 5 ? addColor(k.colors) : 0);
        }
        return first;
      }
      case BlendTarget::Glue: {
        require(b.glueKeyforms.size() == keys, "blend shape: one glue keyform per key");
        const std::int32_t first = glueKeyforms_;
        for (const GlueKeyform& k : b.glueKeyforms) writeGlueKeyform(k);
        return first;
      }
    }
    return 0;
  }

  void writeBlendShapes() {
    if (version_ < 4) return;
    // Blend-shape parameter bindings are listed per parameter, the keyform
    // bindings per target: order both accordingly.
    std::vector<std::size_t> byParameter(m_.blendShapes.size());
    for (std::size_t i = 0; i < byParameter.size(); ++i) byParameter[i] = i;
    std::stable_sort(byParameter.begin(), byParameter.end(), [&](std::size_t a, std::size_t b) {
      return m_.blendShapes[a].parameter < m_.blendShapes[b].parameter;
    });
    std::vector<std::int32_t> parameterBinding(m_.blendShapes.size());
    std::int32_t keys = bindings_.keyCount();
    for (std::size_t n = 0; n < byParameter.size(); ++n) {
      const BlendShape& b = m_.blendShapes[byParameter[n]];
      parameterBinding[byParameter[n]] = static_cast<std::int32_t>(n);
      s_.i32(SecBlendBindingFirstKey, keys);
      s_.i32(SecBlendBindingKeyCount, static_cast<std::int32_t>(b.keys.size()));
      s_.i32(SecBlendBindingBaseKey, b.baseKey);
      for (float k : b.keys) s_.f32(SecKeys, k);
      keys += static_cast<std::int32_t>(b.keys.size());
    }
    for (std::size_t p = 0; p < m_.parameters.size(); ++p) {
      std::int32_t first = 0;
      std::int32_t count = 0;
      for (std::size_t n = 0; n < byParameter.size(); ++n) {
        if (m_.blendShapes[byParameter[n]].parameter != static_cast<std::int32_t>(p)) continue;
        if (count == 0) first = static_cast<std::int32_t>(n);
        ++count;
      }
      s_.i32(SecParameterFirstBlendBinding, first);
      s_.i32(SecParameterBlendBindingCount, count);
    }

    std::vector<std::size_t> byTarget(m_.blendShapes.size());
    for (std::size_t i = 0; i < byTarget.size(); ++i) byTarget[i] = i;
    std::stable_sort(byTarget.begin(), byTarget.end(), [&](std::size_t a, std::size_t b) {
      const BlendShape& x = m_.blendShapes[a];
      const BlendShape& y = m_.blendShapes[b];
      return std::make_pair(static_cast<int>(x.family), x.target) <
             std::make_pair(static_cast<int>(y.family), y.target);
    });
    std::int32_t constraintEntries = 0;
    std::int32_t constraintValues = 0;
    std::int32_t constraints = 0;
    for (std::size_t n = 0; n < byTarget.size(); ++n) {
      const BlendShape& b = m_.blendShapes[byTarget[n]];
      s_.i32(SecBlendKeyformBindingBinding, parameterBinding[byTarget[n]]);
      s_.i32(SecBlendKeyformBindingFirstKeyform, writeBlendKeyforms(b));
      s_.i32(SecBlendKeyformBindingKeyformCount, static_cast<std::int32_t>(b.keys.size()));
      s_.i32(SecBlendKeyformBindingFirstConstraint, constraintEntries);
      s_.i32(SecBlendKeyformBindingConstraintCount, static_cast<std::int32_t>(b.constraints.size()));
      for (const Constraint& c : b.constraints) {
        require(c.keys.size() == c.weights.size(), "constraint: one weight per key");
        s_.i32(SecConstraintIndices, constraints++);
        s_.i32(SecConstraintParameter, c.parameter);
        s_.i32(SecConstraintFirstValue, constraintValues);
        s_.i32(SecConstraintValueCount, static_cast<std::int32_t>(c.keys.size()));
        for (std::size_t v = 0; v < c.keys.size(); ++v) {
          s_.f32(SecConstraintKey, c.keys[v]);
          s_.f32(SecConstraintWeight, c.weights[v]);
        }
        constraintValues += static_cast<std::int32_t>(c.keys.size());
      }
      constraintEntries += static_cast<std::int32_t>(b.constraints.size());
    }
    writeTargetList(byTarget, BlendTarget::Warp, SecWarpBlendTarget, SecWarpBlendFirstBinding,
                    SecWarpBlendBindingCount);
    writeTargetList(byTarget, BlendTarget::ArtMesh, SecArtMeshBlendTarget, SecArtMeshBlendFirstBinding,
                    SecArtMeshBlendBindingCount);
    if (version_ >= 5) {
      writeTargetList(byTarget, BlendTarget::Part, SecPartBlendTarget, SecPartBlendFirstBinding,
                      SecPartBlendBindingCount);
      writeTargetList(byTarget, BlendTarget::Rotation, SecRotationBlendTarget, SecRotationBlendFirstBinding,
                      SecRotationBlendBindingCount);
      writeTargetList(byTarget, BlendTarget::Glue, SecGlueBlendTarget, SecGlueBlendFirstBinding,
                      SecGlueBlendBindingCount);
    }
  }

  void writeTargetList(const std::vector<std::size_t>& byTarget, BlendTarget family, int targetSection,
                       int firstSection, int countSection) {
    for (std::size_t n = 0; n < byTarget.size();) {
      const BlendShape& b = m_.blendShapes[byTarget[n]];
      std::size_t end = n;
      while (end < byTarget.size() && m_.blendShapes[byTarget[end]].family == b.family &&
             m_.blendShapes[byTarget[end]].target == b.target) {
        ++end;
      }
      if (b.family == family) {
        s_.i32(targetSection, b.target);
        s_.i32(firstSection, static_cast<std::int32_t>(n));
        s_.i32(countSection, static_cast<std::int32_t>(end - n));
      }
      n = end;
    }
  }

  std::vector<std::uint8_t> assemble() {
    // Counts come from the sections themselves; every section that a count
    // sizes must agree with it.
    std::array<std::int32_t, kCountSlots> counts{};
    std::array<bool, kCountSlots> seen{};
    const int last = lastSectionOf(version_);
    for (int s = SecCanvas + 1; s <= last; ++s) {
      const SectionInfo& info = kSections[s];
      const auto n = static_cast<std::int32_t>(s_.bytes(s).size() / elementSize(info.element));
      if (seen[info.count]) {
        require(counts[info.count] == n, "internal: section " + std::to_string(s) + " disagrees with its count");
      }
      seen[info.count] = true;
      counts[info.count] = n;
    }

    std::vector<std::int64_t> offsets(kSectionCount, 0);
    std::size_t cursor = kMinimumFileSize;
    offsets[SecCounts] = static_cast<std::int64_t>(cursor);
    cursor += 256;
    offsets[SecCanvas] = static_cast<std::int64_t>(cursor);
    cursor += kCanvasSize;
    std::size_t lastStart = cursor;
    for (int s = SecCanvas + 1; s <= last; ++s) {
      cursor = (cursor + 15) & ~std::size_t{15};
      offsets[s] = static_cast<std::int64_t>(cursor);
      lastStart = cursor;
      cursor += s_.bytes(s).size();
    }
    // Every section, even an empty last one, must start inside the file.
    std::size_t size = std::max(cursor, lastStart + 1);
    size = (size + 63) & ~std::size_t{63};

    std::vector<std::uint8_t> file(size, 0);
    std::memcpy(file.data(), "RIG3", 4);
    file[4] = static_cast<std::uint8_t>(version_);
    file[5] = order_ == ByteOrder::Big ? 1 : 0;
    for (int s = 0; s <= last; ++s) {
      s_.storeInt32(file.data() + kOffsetTableStart + 4 * s, static_cast<std::int32_t>(offsets[s]));
    }
    for (int c = 0; c < kCountSlots; ++c) s_.storeInt32(file.data() + offsets[SecCounts] + 4 * c, counts[c]);
    std::uint8_t* canvas = file.data() + offsets[SecCanvas];
    s_.storeFloat(canvas, m_.canvas.pixelsPerUnit);
    s_.storeFloat(canvas + 4, m_.canvas.originX);
    s_.storeFloat(canvas + 8, m_.canvas.originY);
    s_.storeFloat(canvas + 12, m_.canvas.width);
    s_.storeFloat(canvas + 16, m_.canvas.height);
    canvas[20] = m_.canvas.verticalAxisUp ? 1 : 0;
    for (int s = SecCanvas + 1; s <= last; ++s) {
      const std::vector<std::uint8_t>& bytes = s_.bytes(s);
      if (!bytes.empty()) std::memcpy(file.data() + offsets[s], bytes.data(), bytes.size());
    }
    return file;
  }

  const Model& m_;
  int version_;
  ByteOrder order_;
  Sections s_;
  Bindings bindings_;
  std::vector<std::int32_t> warps_;
  std::vector<std::int32_t> rotations_;
  std::vector<std::int32_t> typeIndex_;
  std::int32_t partKeyforms_ = 0;
  std::int32_t warpKeyforms_ = 0;
  std::int32_t rotationKeyforms_ = 0;
  std::int32_t artMeshKeyforms_ = 0;
  std::int32_t glueKeyforms_ = 0;
  std::int32_t colorCount_ = 0;
  std::int32_t positionCount_ = 0;
};

}  // namespace

std::vector<std::uint8_t> writeRig3(const Model& model, int version, ByteOrder order) {
  return Writer(model, version, order).run();
}

}  // namespace kw::rig3
