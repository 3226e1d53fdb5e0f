#include "character/director/PetIdleOutput.h"

namespace kw {

namespace {

void mirror(std::map<std::string, double>& values, std::initializer_list<const char*> keys, double sign) {
  for (const char* key : keys) {
    auto it = values.find(key);
    const double old = it == values.end() ? 0.0 : it->second;
    values[key] = sign * old;
  }
}

}  // namespace

PetIdleOutput PetIdleOutput::mapped(bool facesLeft) const {
  const double sign = facesLeft ? -1.0 : 1.0;
  PetIdleOutput out = *this;
  mirror(out.pre, {"ParamAngleX", "ParamAngleZ", "ParamEyeBallX"}, sign);
  mirror(out.post, {"ParamBodyAngleZ1", "ParamBodyAngleX"}, sign);
  mirror(out.physicsInput, {"ParamAngleX", "ParamAngleZ"}, sign);
  if (!facesLeft) {
    auto left = pre.find("ParamEyeLOpen");
    auto right = pre.find("ParamEyeROpen");
    out.pre.erase("ParamEyeLOpen");
    out.pre.erase("ParamEyeROpen");
    if (right != pre.end()) out.pre["ParamEyeLOpen"] = right->second;
    if (left != pre.end()) out.pre["ParamEyeROpen"] = left->second;
  }
  return out;
}

}  // namespace kw
