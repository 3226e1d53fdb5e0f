#include "character/behaviour/PetInteractionRecords.h"
#include "character/behaviour/PetJSONDecoding.h"
#include "character/behaviour/PetSurroundingsRecords.h"

namespace kw {

namespace {

PetInteractionCarry decodeCarry(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetInteractionCarry carry;
  carry.active = r.boolean("active");
  carry.speed = r.number("speed");
  carry.fast = r.optionalField("fast", petDecodeBool);
  return carry;
}

PetInteractionSpeech decodeSpeech(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetInteractionSpeech speech;
  speech.active = r.boolean("active");
  speech.mood = r.string("mood");
  speech.lip = r.number("lip");
  return speech;
}

}  // namespace

PetInteractionOutput::PetInteractionOutput(std::shared_ptr<const PetSlotNames> channelNames,
                                           std::shared_ptr<const PetSlotNames> parameterNames)
    : channels(std::move(channelNames)), stickers(std::move(parameterNames)) {
  actions.reserve(4);
}

void PetInteractionOutput::reset() noexcept {
  channels.clear();
  stickers.clear();
  face.reset();
  gaze.reset();
  blink = false;
  actions.clear();
  speaking = false;
  lip = 0;
  busy = false;
}

PetSurroundingsOutput::PetSurroundingsOutput(std::shared_ptr<const PetSlotNames> parameterNames,
                                             std::shared_ptr<const PetSlotNames> meshStickerNames)
    : stickers(std::move(parameterNames)), meshStickers(std::move(meshStickerNames)) {
  events.reserve(4);
}

void PetSurroundingsOutput::reset() noexcept {
  events.clear();
  stickers.clear();
  cursor = PetCursorResponse();
  meshStickers.clear();
}

PetInteractionInput PetInteractionInput::decode(const kw::JSONValue& value) {
  PetObjectReader r(value, "");
  PetInteractionInput input;
  input.tapped = r.optionalField("tapped", petDecodeBool);
  input.headpat = r.optionalField("headpat", petDecodeBool);
  input.putDown = r.optionalField("putDown", petDecodeBool);
  input.doubleClicked = r.optionalField("doubleClicked", petDecodeBool);
  input.draggedFast = r.optionalField("draggedFast", petDecodeBool);
  input.dozing = r.optionalField("dozing", petDecodeBool);
  input.carry = r.optionalField("carry", decodeCarry);
  input.thinking = r.optionalField("thinking", petDecodeBool);
  input.coaxTurn = r.optionalNumber("coaxTurn");
  input.speech = r.optionalField("speech", decodeSpeech);
  return input;
}

PetPoint PetPoint::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  return PetPoint{r.number("x"), r.number("y")};
}

PetSurroundingsInput PetSurroundingsInput::decode(const kw::JSONValue& value) {
  PetObjectReader r(value, "");
  PetSurroundingsInput input;
  input.returnedAfterSeconds = r.optionalNumber("returnedAfterSeconds");
  input.cursorPassedQuickly = r.optionalField("cursorPassedQuickly", petDecodeBool);
  input.starEvent = r.optionalField("starEvent", petDecodeBool);
  input.typing = r.boolean("typing");
  input.idleSeconds = r.number("idleSeconds");
  input.hour = r.number("hour");
  input.workPoint = r.optionalField("workPoint", &PetPoint::decode);
  input.face = r.field("face", &PetPoint::decode);
  input.toward = r.number("toward");
  input.cursorNear = r.boolean("cursorNear");
  input.cursorInRange = r.boolean("cursorInRange");
  input.followMouse = r.boolean("followMouse");
  input.dozing = r.boolean("dozing");
  input.blocked = r.optionalField("blocked", petDecodeBool);
  input.tapped = r.optionalField("tapped", petDecodeBool);
  return input;
}

kw::JSONValue PetCursorState::encode() const {
  kw::JSONValue::Object object;
  object.emplace("near", near);
  if (since) object.emplace("since", *since);
  object.emplace("blockedUntil", blockedUntil);
  object.emplace("persona", persona);
  if (leftAt) object.emplace("leftAt", *leftAt);
  if (liftFrom) object.emplace("liftFrom", *liftFrom);
  return kw::JSONValue(std::move(object));
}

PetCursorState PetCursorState::decode(const kw::JSONValue& value) {
  PetObjectReader r(value, "");
  PetCursorState state;
  state.near = r.boolean("near");
  state.since = r.optionalNumber("since");
  state.blockedUntil = r.number("blockedUntil");
  state.persona = r.string("persona");
  state.leftAt = r.optionalNumber("leftAt");
  state.liftFrom = r.optionalNumber("liftFrom");
  return state;
}

}  // namespace kw
