#include "character/render/RigUserModel.h"

#include <cstring>

#include "character/render/RigResources.h"

namespace kw::render {

namespace {

[[noreturn]] void rigRefused() { throw RigLoadError("Rig could not load Tolvar rig3"); }

void* aligned(std::size_t alignment, std::size_t size) {
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
  if (p == nullptr) rigRefused();
  return p;
}

}  // namespace

RigUserModel::~RigUserModel() = default;

void RigUserModel::loadRig(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX - 64) rigRefused();
  // The core wants the buffer's address and size to be multiples of 64;
  // the padding is zero, as a file written to that size would hold.
  const std::size_t size = (bytes.size() + 63) / 64 * 64;
  rigBuffer_.reset(aligned(64, size));
  std::memset(rigBuffer_.get(), 0, size);
  std::memcpy(rigBuffer_.get(), bytes.data(), bytes.size());
  const auto size32 = static_cast<std::uint32_t>(size);
  if (kwmHasRigConsistency(rigBuffer_.get(), size32) != 1) rigRefused();
  const kwmRig* rig = kwmReviveRigInPlace(rigBuffer_.get(), size32);
  if (rig == nullptr) rigRefused();
  const std::uint32_t modelSize = kwmGetSizeofModel(rig);
  if (modelSize == 0) rigRefused();
  modelBuffer_.reset(aligned(16, modelSize));
  model_ = kwmInitializeModelInPlace(rig, modelBuffer_.get(), modelSize);
  if (model_ == nullptr) rigRefused();
  const int count = kwmGetParameterCount(model_);
  const char* const* ids = kwmGetParameterIds(model_);
  for (int i = 0; i < count; ++i) indices_.emplace(ids[i], i);
}

void RigUserModel::loadPhysics(const std::string& text) {
  physics_ = std::make_unique<RigPhysics>(RigPhysics::parse(text, parameters()));
}

void RigUserModel::createEyeBlink(const std::vector<std::string>& ids, std::uint32_t seed) {
  std::vector<int> found;
  for (const std::string& id : ids) {
    const int i = parameterIndex(id);
    if (i >= 0) found.push_back(i);
  }
  eyeBlink_ = std::make_unique<RigEyeBlink>(std::move(found), seed);
}

int RigUserModel::parameterIndex(const std::string& id) const {
  const auto it = indices_.find(id);
  return it == indices_.end() ? -1 : it->second;
}

float RigUserModel::value(const std::string& id) const {
  const int i = parameterIndex(id);
  return i < 0 ? 0.0f : kwmGetParameterValues(model_)[i];
}

void RigUserModel::setValue(const std::string& id, float v) {
  const int i = parameterIndex(id);
  if (i >= 0) kwmGetParameterValues(model_)[i] = v;
}

void RigUserModel::addValue(const std::string& id, float v) {
  const int i = parameterIndex(id);
  if (i >= 0) kwmGetParameterValues(model_)[i] += v;
}

void RigUserModel::saveParameters() {
  const float* values = kwmGetParameterValues(model_);
  saved_.assign(values, values + kwmGetParameterCount(model_));
}

void RigUserModel::restoreParameters() {
  if (!saved_.empty()) std::memcpy(kwmGetParameterValues(model_), saved_.data(), saved_.size() * sizeof(float));
}

}  // namespace kw::render
