#include "app/devtools/NativeLiveParameterModel.h"

#include <algorithm>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/devtools/NativeDeveloperCommand.h"
#include "app/devtools/NativeDecimalText.h"
#include "app/devtools/NativeDeveloperStore.h"
#include "support/async/Cancellation.h"

namespace kw {

namespace {

std::string stringOr(const JSONValue& value, std::string_view key, const std::string& fallback) {
  const JSONValue* member = value.find(key);
  return member && member->isString() ? member->text() : fallback;
}

}  // namespace

const std::vector<NativeLiveParameterModel::Choice>& NativeLiveParameterModel::assessmentChoices() {
  static const std::vector<Choice> table = {
      {"unknown", "未知"}, {"useful", "有效"}, {"not-useful", "无效"}, {"maybe", "待确认"}};
  return table;
}

const std::vector<NativeLiveParameterModel::Choice>& NativeLiveParameterModel::tests() {
  static const std::vector<Choice> table = {
      {"obvious-mood-test", "夸张表情测试"}, {"obvious-happy-test", "开心表情测试"}, {"look-down-test", "低头测试"}};
  return table;
}

std::vector<NativeLiveParameterModel::Parameter> NativeLiveParameterModel::parameters(const JSONValue& catalog) {
  std::vector<Parameter> out;
  for (const JSONValue& entry : catalog.list("parameters")) {
    Parameter p;
    p.id = stringOr(entry, "id", "");
    p.name = stringOr(entry, "name", p.id);
    p.minimum = entry.number("minimum", 0);
    p.maximum = entry.number("maximum", 0);
    p.value = entry.number("value", 0);
    p.held = entry.flag("held", false);
    out.push_back(std::move(p));
  }
  return out;
}

std::pair<double, double> NativeLiveParameterModel::range(const Parameter& parameter) {
  return {parameter.minimum, std::max(parameter.maximum, parameter.minimum + 0.001)};
}

std::string NativeLiveParameterModel::valueText(double value) { return nativeDecimalText(value, 3); }

NativeLiveParameterModel::NativeLiveParameterModel(NativeDeveloperStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeLiveParameterModel::~NativeLiveParameterModel() {
  if (appearance_) appearance_.cancel();
  liveness_.invalidate();
}

void NativeLiveParameterModel::changed() {
  if (onChanged) onChanged();
}

void NativeLiveParameterModel::send(std::string command, JSONValue::Object params) {
  spawn(main_, performIgnoringAnswer(store_.pageCommands(), std::move(command), std::move(params), false));
}

void NativeLiveParameterModel::appear() {
  if (appearance_) appearance_.cancel();
  appearance_ = spawn(main_, refreshFlow(liveness_.token()));
}

void NativeLiveParameterModel::disappear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
}

void NativeLiveParameterModel::refreshPressed() { spawn(main_, refreshFlow(liveness_.token())); }

void NativeLiveParameterModel::resetAll() { spawn(main_, resetFlow(liveness_.token())); }

void NativeLiveParameterModel::runTest(std::string testID) {
  send("debug.motion", {{"type", JSONValue(std::move(testID))}, {"holdMs", JSONValue(8000)}});
}

void NativeLiveParameterModel::select(std::string id) {
  if (id == selectedParameter_) return;
  selectedParameter_ = std::move(id);
  changed();
}

std::optional<NativeLiveParameterModel::Parameter> NativeLiveParameterModel::selected() const {
  if (selectedParameter_.empty()) return std::nullopt;
  for (Parameter& p : parameters(catalog_)) {
    if (p.id == selectedParameter_) return std::move(p);
  }
  return std::nullopt;
}

double NativeLiveParameterModel::shownValue(const Parameter& parameter) const {
  const auto found = values_.find(parameter.id);
  return found != values_.end() ? found->second : parameter.value;
}

bool NativeLiveParameterModel::shownHold(const Parameter& parameter) const {
  const auto found = holds_.find(parameter.id);
  return found != holds_.end() ? found->second : parameter.held;
}

std::string NativeLiveParameterModel::assessment(const std::string& id) const {
  const auto found = assessments_.find(id);
  return found != assessments_.end() ? found->second : "unknown";
}

std::string NativeLiveParameterModel::draft(const std::string& id) const {
  const auto found = drafts_.find(id);
  return found != drafts_.end() ? found->second : "";
}

void NativeLiveParameterModel::setValue(const std::string& id, double value) {
  values_[id] = value;
  changed();
  send("window.param.action", {{"type", JSONValue("set")}, {"id", JSONValue(id)}, {"value", JSONValue(value)}});
}

void NativeLiveParameterModel::setHold(const std::string& id, bool held) {
  holds_[id] = held;
  changed();
  send("window.param.action", {{"type", JSONValue("set-hold")}, {"id", JSONValue(id)}, {"enabled", JSONValue(held)}});
}

void NativeLiveParameterModel::setAssessment(const std::string& id, std::string value) {
  assessments_[id] = std::move(value);
  changed();
}

void NativeLiveParameterModel::setDraft(const std::string& id, std::string text) {
  drafts_[id] = std::move(text);
  changed();
}

void NativeLiveParameterModel::saveNote(const std::string& id) { spawn(main_, saveFlow(liveness_.token(), id)); }

Task<void> NativeLiveParameterModel::refresh() { return refreshFlow(liveness_.token()); }

Task<void> NativeLiveParameterModel::refreshFlow(LivenessToken alive) {
  if (!alive) co_return;
  auto reading = brannockPerform(store_.pageCommands(), "window.param.catalog", {}, false);
  std::optional<JSONValue> catalog = co_await reading;
  // The helper gives nothing for a cancelled command: the lab went away.
  co_await checkCancellation();
  if (!alive) co_return;
  catalog_ = catalog ? std::move(*catalog) : JSONValue();
  changed();
  auto readingNotes = brannockPerform(store_.pageCommands(), "window.param.notes", {}, false);
  std::optional<JSONValue> notes = co_await readingNotes;
  co_await checkCancellation();
  if (!alive) co_return;
  notes_ = notes ? std::move(*notes) : JSONValue();
  // A later note of the same id overwrites an earlier one; ids without a
  // note keep what is being edited here.
  for (const JSONValue& entry : notes_.list("notes")) {
    const std::string id = stringOr(entry, "id", "");
    drafts_[id] = stringOr(entry, "note", "");
    assessments_[id] = stringOr(entry, "assessment", "unknown");
  }
  changed();
}

Task<void> NativeLiveParameterModel::resetFlow(LivenessToken alive) {
  if (!alive) co_return;
  auto resetting = brannockPerform(store_.pageCommands(), "window.param.action", {{"type", JSONValue("reset-all")}},
                                   false);
  co_await resetting;
  if (!alive) co_return;
  holds_.clear();
  changed();
  auto reloading = refreshFlow(alive);
  co_await reloading;
}

Task<void> NativeLiveParameterModel::saveFlow(LivenessToken alive, std::string id) {
  if (!alive) co_return;
  JSONValue::Object params{
      {"id", JSONValue(id)}, {"assessment", JSONValue(assessment(id))}, {"note", JSONValue(draft(id))}};
  auto saving = brannockPerform(store_.pageCommands(), "window.param.note.save", std::move(params), false);
  std::optional<JSONValue> answer = co_await saving;
  if (!alive) co_return;
  notes_ = answer ? std::move(*answer) : JSONValue();
  changed();
}

}  // namespace kw
