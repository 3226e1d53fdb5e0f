#include <algorithm>

#include "character/behaviour/PetBodyRules.h"

// Interning the names the curves write to, and compiling every curve into
// slots, so that the frame indexes arrays instead of looking texts up.

namespace kw {

namespace {

bool isMeshStickerName(std::string_view name) {
  const auto& names = petMeshStickerNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

struct Tables {
  PetSlotNames channels{PetLayerChannel::names()};
  PetSlotNames parameters{PetPoseParameter::names()};
  PetSlotNames reshapes{petReshapeKeys()};
  PetSlotNames meshStickers{petMeshStickerNames()};

  void keys(PetSlotNames& names, const PetExpressionMap& texts) {
    for (const auto& [key, text] : texts) names.intern(key);
  }
  void keys(PetSlotNames& names, const std::optional<PetExpressionMap>& texts) {
    if (texts) keys(names, *texts);
  }
  void curve(const PetExpressionMap& channelTexts, const std::optional<PetExpressionMap>& stickerTexts) {
    keys(channels, channelTexts);
    keys(parameters, stickerTexts);
  }
};

}  // namespace

PetCompiledChannels PetBodyRules::compileChannels(const PetExpressionMap& texts, const PetSlotNames& names) const {
  PetCompiledChannels result;
  result.reserve(texts.size());
  for (const auto& [key, text] : texts) {
    const auto slot = names.find(key);
    if (!slot) continue;
    const PetBodyExpression* expression = compiled(text);
    result.push_back({*slot, expression ? *expression : PetBodyExpression()});
  }
  return result;
}

PetCompiledAction PetBodyRules::compileAction(const Action& action) const {
  auto text = [&](const std::optional<std::string>& formula) -> std::optional<PetBodyExpression> {
    if (!formula) return std::nullopt;
    const PetBodyExpression* expression = compiled(*formula);
    return expression ? *expression : PetBodyExpression();
  };
  auto map = [&](const std::optional<PetExpressionMap>& texts, const std::shared_ptr<const PetSlotNames>& names) {
    return texts ? compileChannels(*texts, *names) : PetCompiledChannels();
  };
  PetCompiledAction result;
  result.channels = compileChannels(action.channels, *slots.channels);
  result.stickers = map(action.stickers, slots.parameters);
  result.envelope = text(action.envelope);
  result.eyeWeight = text(action.eyeWeight);
  result.targets = map(action.targets, slots.parameters);
  result.offsets = map(action.offsets, slots.parameters);
  result.reshapes = map(action.reshapes, slots.reshapes);
  result.meshStickers = map(action.meshStickers, slots.meshStickers);
  result.freeze = text(action.freeze);
  result.noBlink = text(action.noBlink);
  result.plain = !action.envelope && !action.targets && !action.offsets && !action.reshapes && !action.meshStickers &&
                 !action.freeze && !action.noBlink;
  return result;
}

void PetBodyRules::compile() {
  Tables tables;
  for (const auto& sway : physicsSway) tables.parameters.intern(sway.id);
  for (const auto& [name, action] : actions) {
    tables.curve(action.channels, action.stickers);
    tables.keys(tables.parameters, action.targets);
    tables.keys(tables.parameters, action.offsets);
    tables.keys(tables.reshapes, action.reshapes);
    tables.keys(tables.meshStickers, action.meshStickers);
  }
  for (const auto& [name, reaction] : reactions) {
    for (const auto& [persona, curve] : reaction.by) tables.curve(curve.channels, curve.stickers);
  }
  tables.curve(carry.blank.channels, carry.blank.stickers);
  for (const auto& [name, style] : carry.by) {
    if (style.held) tables.curve(style.held->channels, style.held->stickers);
    if (style.slow) tables.curve(style.slow->channels, style.slow->stickers);
    if (style.release) tables.curve(style.release->channels, style.release->stickers);
  }
  tables.keys(tables.channels, coax.peek.channels);
  tables.curve(speech.look.channels, speech.look.stickers);
  for (const auto& [name, curve] : speechPlan.curves) tables.keys(tables.channels, curve.channels);
  for (const auto& [mood, sticker] : restStickers.moods) {
    (isMeshStickerName(sticker) ? tables.meshStickers : tables.parameters).intern(sticker);
  }
  tables.parameters.intern(restStickers.star);
  tables.parameters.intern(restStickers.rail);
  for (const auto& [mood, values] : reshapes.moods) {
    for (const auto& [key, value] : values) tables.reshapes.intern(key);
  }
  slots.channels = std::make_shared<const PetSlotNames>(std::move(tables.channels));
  slots.parameters = std::make_shared<const PetSlotNames>(std::move(tables.parameters));
  slots.reshapes = std::make_shared<const PetSlotNames>(std::move(tables.reshapes));
  slots.meshStickers = std::make_shared<const PetSlotNames>(std::move(tables.meshStickers));

  auto curve = [&](const PetExpressionMap& channelTexts, const std::optional<PetExpressionMap>& stickerTexts,
                   const std::optional<PetFaceBlend>& face) {
    PetCompiledCurve result;
    result.channels = compileChannels(channelTexts, *slots.channels);
    if (stickerTexts) result.stickers = compileChannels(*stickerTexts, *slots.parameters);
    if (face) {
      const PetBodyExpression* weight = compiled(face->weight);
      result.faceWeight = weight ? *weight : PetBodyExpression();
      // The loader has checked that the mood exists.
      const auto& list = moods();
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == face->mood) {
          result.faceMood = i;
          break;
        }
      }
    }
    return result;
  };
  for (auto& [name, action] : actions) action.compiled = compileAction(action);
  for (auto& [name, reaction] : reactions) {
    for (auto& [persona, entry] : reaction.by) entry.compiled = curve(entry.channels, entry.stickers, entry.face);
  }
  carry.blank.compiled = curve(carry.blank.channels, carry.blank.stickers, carry.blank.face);
  for (auto& [name, style] : carry.by) {
    if (style.held) style.held->compiled = curve(style.held->channels, style.held->stickers, style.held->face);
    if (style.slow) style.slow->compiled = curve(style.slow->channels, style.slow->stickers, style.slow->face);
    if (style.release) {
      style.release->compiled = curve(style.release->channels, style.release->stickers, style.release->face);
    }
  }
  coax.peek.compiled = compileChannels(coax.peek.channels, *slots.channels);
  speech.look.compiled = curve(speech.look.channels, speech.look.stickers, speech.look.face);
}

}  // namespace kw
