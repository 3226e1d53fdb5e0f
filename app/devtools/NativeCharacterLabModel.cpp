#include "app/devtools/NativeCharacterLabModel.h"

#include <cmath>
#include <optional>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/devtools/NativeDeveloperCommand.h"
#include "app/devtools/NativeDeveloperStore.h"
#include "support/base/Numeric.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

const JSONValue& characterState(const JSONValue& snapshot) {
  static const JSONValue none;
  const JSONValue* character = snapshot.find("character");
  const JSONValue* state = character ? character->find("state") : nullptr;
  return state ? *state : none;
}

}  // namespace

const std::vector<NativeCharacterLabModel::Choice>& NativeCharacterLabModel::moods() {
  static const std::vector<Choice> table = {
      {"neutral", "中性"},   {"warm", "温暖"},         {"content", "安稳"},    {"playful", "调皮"},
      {"excited", "兴奋"},   {"affectionate", "亲近"}, {"clingy", "黏人"},     {"proud", "得意"},
      {"tired", "疲惫"},     {"guarded", "戒备"},      {"anxious", "不安"},    {"melancholy", "低落"},
      {"sulking", "闹别扭"}, {"hurt", "受伤"},         {"angry", "生气"},      {"curious", "好奇"},
      {"thoughtful", "思考"}, {"observing", "观察"},   {"menacing", "黑化"},   {"whining", "假哭"},
  };
  return table;
}

const std::vector<NativeCharacterLabModel::Choice>& NativeCharacterLabModel::intensities() {
  static const std::vector<Choice> table = {{"soft", "轻"}, {"medium", "中"}, {"strong", "强"}, {"vivid", "鲜明"}};
  return table;
}

std::string NativeCharacterLabModel::restingMoodText(const JSONValue& snapshot) {
  const JSONValue& state = characterState(snapshot);
  const std::string current = state.text("currentMood", "");
  for (const Choice& mood : moods()) {
    if (mood.id == current) return L(mood.labelKey);
  }
  return state.text("currentMood", L("未读取"));
}

std::string NativeCharacterLabModel::persona(double x, double y) {
  if (x < 0) return L(y < 0 ? "爱撒娇" : "嘴硬心软");
  return L(y < 0 ? "元气伙伴" : "爽朗搭档");
}

std::string NativeCharacterLabModel::valueText(double value) {
  if (!std::isfinite(value)) return "—";
  const std::optional<std::int64_t> whole = exactInt64(std::trunc(value));
  return whole ? std::to_string(*whole) : "—";
}

NativeCharacterLabModel::NativeCharacterLabModel(NativeDeveloperStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeCharacterLabModel::~NativeCharacterLabModel() {
  if (appearance_) appearance_.cancel();
  liveness_.invalidate();
}

void NativeCharacterLabModel::changed() {
  if (onChanged) onChanged();
}

void NativeCharacterLabModel::appear() {
  if (appearance_) appearance_.cancel();
  appearance_ = spawn(main_, loadFlow(liveness_.token()));
}

void NativeCharacterLabModel::disappear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
  // Sent even when the lab goes with its window: no preview outlives it.
  spawn(main_, performIgnoringAnswer(store_.pageCommands(), "window.clearPreview", {}, false));
}

void NativeCharacterLabModel::preview(std::string mood, std::string intensity) {
  spawn(main_, previewFlow(liveness_.token(), std::move(mood), std::move(intensity)));
}

void NativeCharacterLabModel::endPreview() { spawn(main_, endFlow(liveness_.token())); }

void NativeCharacterLabModel::setStyleX(double value) {
  if (value == styleX_) return;
  styleX_ = value;
  changed();
}

void NativeCharacterLabModel::setStyleY(double value) {
  if (value == styleY_) return;
  styleY_ = value;
  changed();
}

void NativeCharacterLabModel::editingChanged(bool editing) {
  if (!editing) saveAxes();
}

void NativeCharacterLabModel::saveAxes() {
  // Both coordinates as they are when the task runs; once sent, the patch
  // finishes even when the lab has gone.
  spawnWhileAlive(main_, liveness_.token(), [this] {
    JSONValue::Object axes{{"relationshipStyleX", JSONValue(styleX_)}, {"relationshipStyleY", JSONValue(styleY_)}};
    return performIgnoringAnswer(store_.pageCommands(), "character.patch", std::move(axes), true);
  });
}

Task<void> NativeCharacterLabModel::previewFlow(LivenessToken alive, std::string mood, std::string intensity) {
  if (!alive) co_return;
  JSONValue::Object params{{"mood", JSONValue(mood)}, {"intensity", JSONValue(intensity)}};
  auto previewing = brannockPerform(store_.pageCommands(), "window.previewMood", std::move(params), false);
  std::optional<JSONValue> answer = co_await previewing;
  if (!alive || !answer) co_return;
  selectedMood_ = std::move(mood);
  selectedIntensity_ = std::move(intensity);
  changed();
}

Task<void> NativeCharacterLabModel::endFlow(LivenessToken alive) {
  if (!alive) co_return;
  auto ending = brannockPerform(store_.pageCommands(), "window.clearPreview", {}, false);
  std::optional<JSONValue> answer = co_await ending;
  if (!alive || !answer) co_return;
  selectedMood_.clear();
  changed();
}

Task<void> NativeCharacterLabModel::loadFlow(LivenessToken alive) {
  if (!alive) co_return;
  const JSONValue snapshot = store_.snapshot();
  const JSONValue& state = characterState(snapshot);
  styleX_ = state.number("relationshipStyleX", 0);
  styleY_ = state.number("relationshipStyleY", 0);
  changed();
}

}  // namespace kw
