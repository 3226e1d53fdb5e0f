#include "character/director/PetIdleOutput.h"

namespace kw {

namespace {

void mirror(PetSlotValues& values, std::initializer_list<PetSlot> slots, double sign) {
  for (PetSlot slot : slots) values.set(slot, sign * values.valueOr(slot, 0.0));
}

}  // namespace

PetIdleOutput::PetIdleOutput(const PetOutputNames& names)
    : pre(names.parameters),
      post(names.parameters),
      postAdd(names.parameters),
      physicsInput(names.parameters),
      reshapes(names.reshapes),
      meshStickers(names.meshStickers) {}

PetOutputNames PetIdleOutput::names() const {
  return {pre.nameTable(), reshapes.nameTable(), meshStickers.nameTable()};
}

void PetIdleOutput::clear() noexcept {
  for (PetSlotValues* map : {&pre, &post, &postAdd, &physicsInput, &reshapes, &meshStickers}) map->clear();
}

PetIdleOutput PetIdleOutput::mapped(bool facesLeft) const {
  PetIdleOutput out;
  mapInto(facesLeft, out);
  return out;
}

void PetIdleOutput::mapInto(bool facesLeft, PetIdleOutput& into) const {
  using Parameter = PetPoseParameter;
  const double sign = facesLeft ? -1.0 : 1.0;
  // The eye openings are read before `into` is overwritten (it may be this
  // very output); a presence flag and a value that is always set keep the
  // two apart without an optional the optimiser cannot see through.
  const bool hasLeft = pre.has(Parameter::eyeLOpen);
  const bool hasRight = pre.has(Parameter::eyeROpen);
  const double left = pre.valueOr(Parameter::eyeLOpen, 0.0);
  const double right = pre.valueOr(Parameter::eyeROpen, 0.0);
  into = *this;
  mirror(into.pre, {Parameter::angleX, Parameter::angleZ, Parameter::eyeBallX}, sign);
  mirror(into.post, {Parameter::bodyAngleZ1, Parameter::bodyAngleX}, sign);
  mirror(into.physicsInput, {Parameter::angleX, Parameter::angleZ}, sign);
  if (!facesLeft) {
    into.pre.erase(Parameter::eyeLOpen);
    into.pre.erase(Parameter::eyeROpen);
    if (hasRight) into.pre.set(Parameter::eyeLOpen, right);
    if (hasLeft) into.pre.set(Parameter::eyeROpen, left);
  }
}

}  // namespace kw
