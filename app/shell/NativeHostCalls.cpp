#include "app/shell/NativeHostCalls.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "backend/session/CommandNames.h"
#include "character/render/NativePetRendering.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

namespace {

// A parameter counts only with its own JSON type; anything else takes the
// default.
std::optional<std::string> textParam(const NativeHostCalls::Params& params, std::string_view key) {
  const auto found = params.find(key);
  if (found == params.end() || found->second.string() == nullptr) return std::nullopt;
  return *found->second.string();
}

std::optional<double> numberParam(const NativeHostCalls::Params& params, std::string_view key) {
  const auto found = params.find(key);
  if (found == params.end() || !found->second.isNumber()) return std::nullopt;
  return found->second.number();
}

std::optional<bool> boolParam(const NativeHostCalls::Params& params, std::string_view key) {
  const auto found = params.find(key);
  if (found == params.end() || !found->second.isBool()) return std::nullopt;
  return found->second.boolean();
}

JSONValue ok() { return JSONValue::Object{{"ok", true}}; }

JSONValue emptyNotes() { return JSONValue::Object{{"notes", JSONValue::Array{}}}; }

JSONValue::Object hold(const std::string& id, bool enabled) {
  return {{"type", "set-hold"}, {"id", id}, {"enabled", enabled}};
}

NativePetRendering& requireRenderer(const NativeHostCalls::Target& target) {
  NativePetRendering* renderer = target.renderer ? target.renderer() : nullptr;
  if (renderer == nullptr) throw NativeError(L("原生设备操作尚未实现：%@", {"renderer"}));
  return *renderer;
}

}  // namespace

NativeHostCalls::NativeHostCalls(Executor& main, Target target) : main_(main), target_(std::move(target)) {}

NativeHostCalls::~NativeHostCalls() { cancelPreview(); }

const std::map<std::string, std::map<std::string, double>>& NativeHostCalls::motionTests() {
  static const std::map<std::string, std::map<std::string, double>> tables{
      {"obvious-mood-test",
       {{"ParamAngleX", -4},
        {"ParamAngleY", -24},
        {"ParamAngleZ", 3},
        {"ParamEyeBallX", -0.12},
        {"ParamEyeBallY", -0.75},
        {"ParamBrowLForm", -1},
        {"ParamBrowRForm", -1},
        {"ParamMouthForm", -1},
        {"ParamMouthOpenY", 0.04},
        {"ParamBodyAngleY", -10},
        {"ParamBodyAngleZ1", 2},
        {"Param69", 1}}},
      {"obvious-happy-test",
       {{"ParamAngleX", 12},
        {"ParamAngleY", 8},
        {"ParamAngleZ", -8},
        {"ParamEyeBallX", 0.35},
        {"ParamEyeBallY", 0.25},
        {"ParamBrowLForm", 0.8},
        {"ParamBrowRForm", 0.8},
        {"ParamMouthForm", 1},
        {"ParamMouthOpenY", 0.18},
        {"ParamBodyAngleY", 6},
        {"ParamBodyAngleZ1", -7},
        {"Param68", 1}}},
      {"look-down-test",
       {{"ParamAngleX", 0},
        {"ParamAngleY", -30},
        {"ParamAngleZ", 0},
        {"ParamEyeBallX", 0},
        {"ParamEyeBallY", -1},
        {"ParamBrowLForm", -0.85},
        {"ParamBrowRForm", -0.85},
        {"ParamMouthForm", -0.65},
        {"ParamBodyAngleY", -10}}},
  };
  return tables;
}

const std::vector<std::string>& NativeHostCalls::emojiParameters() {
  static const std::vector<std::string> names{"Param65", "Param66", "Param67",  "Param68",
                                              "Param69", "Param93", "Param100", "Param101"};
  return names;
}

void NativeHostCalls::cancelPreview() {
  if (previewTask_) previewTask_->cancel();
  previewTask_.reset();
}

void NativeHostCalls::setPreviewTask(TaskHandle<void> task) {
  cancelPreview();
  previewTask_ = std::move(task);
}

JSONValue NativeHostCalls::parameterNotes() const {
  const auto folder = target_.activeProfileRoot ? target_.activeProfileRoot() : std::nullopt;
  if (!folder) return emptyNotes();
  std::error_code error;
  const auto bytes = readCheckedFile(*folder / "rig-notes.json", 16 << 20, error);
  if (!bytes) return emptyNotes();
  try {
    return parseJSON(*bytes);
  } catch (const std::exception&) {
    return emptyNotes();
  }
}

Task<JSONValue> NativeHostCalls::call(std::string name, Params params) {
  if (name == command::windowState) {
    NativePetRendering* renderer = target_.renderer ? target_.renderer() : nullptr;
    const bool available = target_.requestedPetVisible() && renderer != nullptr && !renderer->rendererError();
    co_return JSONValue::Object{{"brannockAvailable", available}, {"visible", target_.petPanelVisible()}};
  }
  if (name == command::windowParamCatalog) co_return requireRenderer(target_).parameterCatalog();
  if (name == command::windowParamAction) {
    NativePetRendering& renderer = requireRenderer(target_);
    renderer.parameterAction(params);
    co_return renderer.parameterCatalog();
  }
  if (name == command::windowParamNotes) co_return parameterNotes();
  if (name == command::windowParamNoteSave) co_return saveNote(params);
  if (name == command::debugMotion) co_return co_await motion(std::move(params));
  if (name == command::diagnosticsLogs) {
    co_return co_await target_.diagnosticSnapshot(textParam(params, "level").value_or("all"),
                                                  textParam(params, "correlationId").value_or(""));
  }
  if (name == command::logsClear) {
    target_.clearLog();
    co_return ok();
  }
  if (name == command::logsExport) {
    JSONValue snapshot = co_await target_.diagnosticSnapshot("all", "");
    const bool written = co_await target_.exportDiagnostics(std::move(snapshot));
    co_return JSONValue::Object{{"ok", written}};
  }
  if (name == command::logsReveal) {
    target_.reveal(target_.runtimeLogFile());
    co_return ok();
  }
  if (name == command::profileReveal) {
    target_.reveal(target_.requireBusinessProfile());
    co_return ok();
  }
  if (name == command::dataChooseImport) co_return co_await chooseFolder(true);
  if (name == command::dataChooseExport) co_return co_await chooseFolder(false);
  if (name == command::integrationsWorkspaceCanonicalize) {
    const auto root = textParam(params, "rootPath");
    const auto intent = textParam(params, "intent");
    if (!root || !intent) co_return JSONValue::Object{{"path", nullptr}};
    co_return target_.canonicalizeWorkspace(*root, *intent);
  }
  if (name == command::appInfo) co_return target_.appInfo();
  if (name == command::appQuit) {
    target_.quit();
    co_return ok();
  }
  if (name == command::appRelaunch) {
    target_.relaunch();
    co_return ok();
  }
  if (name == command::windowShowPet || name == command::windowHidePet) {
    target_.setPetVisible(name == command::windowShowPet, true);
    co_return ok();
  }
  if (name == command::windowShowWorkbench) {
    target_.showWorkspace();
    co_return ok();
  }
  if (name == command::windowPreviewMood) {
    // A pending motion-test release stays scheduled.
    previewingMood_ = true;
    target_.applyPetMood(textParam(params, "mood").value_or("neutral"),
                         textParam(params, "intensity").value_or("medium"));
    co_return ok();
  }
  if (name == command::windowClearPreview) {
    cancelPreview();
    previewingMood_ = false;
    target_.applyCharacter();
    co_return ok();
  }
  throw NativeError(L("原生设备操作尚未实现：%@", {name}));
}

JSONValue NativeHostCalls::saveNote(const Params& params) {
  const auto id = textParam(params, "id");
  bool known = false;
  if (id) {
    const JSONValue catalog = requireRenderer(target_).parameterCatalog();
    const JSONValue* parameters = catalog.find("parameters");
    if (parameters != nullptr && parameters->isArray()) {
      for (const auto& entry : parameters->values()) {
        const JSONValue* entryID = entry.isObject() ? entry.find("id") : nullptr;
        if (entryID != nullptr && entryID->string() != nullptr && *entryID->string() == *id) known = true;
      }
    }
  }
  if (!known) throw NativeError(L("模型参数不存在。"));
  JSONValue::Array notes;
  const JSONValue current = parameterNotes();
  if (const JSONValue* list = current.find("notes"); list != nullptr && list->isArray()) notes = list->values();
  // One note per parameter, the newest last; entries without a text id stay.
  std::erase_if(notes, [&](const JSONValue& note) {
    const JSONValue* noteID = note.isObject() ? note.find("id") : nullptr;
    return noteID != nullptr && noteID->string() != nullptr && *noteID->string() == *id;
  });
  const std::string assessment = textParam(params, "assessment").value_or("");
  const std::string noteText = textParam(params, "note").value_or("");
  JSONValue::Object note;
  note.emplace("id", JSONValue(*id));
  note.emplace("assessment", JSONValue(std::string(text::prefixCharacters(assessment, 100))));
  note.emplace("note", JSONValue(std::string(text::prefixCharacters(noteText, 10000))));
  notes.emplace_back(std::move(note));
  JSONValue::Object wrapped;
  wrapped.emplace("notes", JSONValue(std::move(notes)));
  JSONValue document(std::move(wrapped));
  const std::filesystem::path folder = target_.requireBusinessProfile();
  atomicWrite(folder / "rig-notes.json", writeJSON(document));
  return document;
}

Task<JSONValue> NativeHostCalls::motion(Params params) {
  cancelPreview();
  previewingMood_ = true;
  const std::string type = textParam(params, "type").value_or("baseline");
  const auto mood = textParam(params, "mood");
  std::vector<std::string> held;
  const auto table = motionTests().find(type);
  if (table != motionTests().end()) {
    NativePetRendering& renderer = requireRenderer(target_);
    for (const auto& [id, value] : table->second) {
      renderer.parameterAction(hold(id, true));
      held.push_back(id);
      renderer.parameterAction({{"id", id}, {"value", value}});
    }
  } else if (type == "mood") {
    target_.applyPetSpeechMood(mood.value_or("warm"));
  } else if (NativePetRendering* renderer = target_.renderer ? target_.renderer() : nullptr) {
    const std::string chosen = mood.value_or("warm");
    const std::string intensity = textParam(params, "intensity").value_or("medium");
    renderer->setWeatherScore(std::nullopt);
    renderer->setMood(chosen, intensity);
    const auto context = renderer->bodyEventContext();
    target_.recordMoodInput(context ? context->second : chosen + ":" + intensity);
  }
  if (boolParam(params, "includeEmoji") == false) {
    NativePetRendering& renderer = requireRenderer(target_);
    for (const auto& id : emojiParameters()) renderer.parameterAction({{"id", id}, {"value", 0}});
  }
  if (type != "baseline") {
    double seconds = type == "mood" ? 1.8 : 8;
    if (const auto holdMs = numberParam(params, "holdMs")) seconds = std::min(*holdMs / 1000, 30.0);
    setPreviewTask(spawn(main_, releaseAfter(std::max(seconds, 0.2), std::move(held))));
  }
  co_return ok();
}

Task<void> NativeHostCalls::releaseAfter(double seconds, std::vector<std::string> held) {
  try {
    co_await sleep(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
  } catch (const CancellationError&) {
    co_return;
  }
  if (co_await isCancelled()) co_return;
  if (NativePetRendering* renderer = target_.renderer ? target_.renderer() : nullptr) {
    for (const auto& id : held) {
      try {
        renderer->parameterAction(hold(id, false));
      } catch (const std::exception&) {
        // One parameter that will not let go leaves the others to release.
      }
    }
  }
  target_.applyPetSpeechMood(std::nullopt);
  previewingMood_ = false;
  target_.applyCharacter();
}

Task<JSONValue> NativeHostCalls::chooseFolder(bool import) {
  const std::string message = import ? L("选择要导入的 Kelwick 数据目录") : L("选择导出数据的目标目录");
  const std::string prompt = import ? L("选择导入目录") : L("选择导出目录");
  const auto chosen = co_await target_.chooseFolder(message, prompt);
  if (!chosen) co_return JSONValue::Object{{"path", nullptr}};
  target_.rememberSelection(*chosen, import ? "import" : "export");
  co_return JSONValue::Object{{"path", chosen->string()}};
}

std::string fileManagerShowItemsArgument(const std::filesystem::path& path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string uri = "['file://";
  for (const unsigned char byte : path.string()) {
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (plain) {
      uri += static_cast<char>(byte);
    } else {
      uri += '%';
      uri += digits[byte >> 4];
      uri += digits[byte & 0x0F];
    }
  }
  return uri + "']";
}

}  // namespace kw
