#include "character/behaviour/PetFaceBlend.h"

namespace kw {

PetFaceBlend PetFaceBlend::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetFaceBlend blend;
  blend.mood = r.string("mood");
  blend.weight = r.string("weight");
  return blend;
}

PetTimedCurve PetTimedCurve::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetTimedCurve curve;
  curve.d = r.number("d");
  curve.channels = r.stringMap("channels");
  curve.stickers = r.optionalStringMap("stickers");
  curve.face = r.optionalField("face", &PetFaceBlend::decode);
  return curve;
}

}  // namespace kw
