#include "tools/uigallery/WorkbenchScenes.h"

#include <utility>

namespace kw {
namespace {

JSONValue object(JSONValue::Object members) { return JSONValue(std::move(members)); }

// Onboarding done and screen sampling on: the recording line then follows
// the permissions alone.
JSONValue settledSettings() {
  return object({{"onboarding", object({{"completedAt", JSONValue("2026-12-01T09:00:00Z")}})},
                 {"debug", object({{"activitySamplingEnabled", JSONValue(true)}})}});
}

// Recording runs: no line.
JSONValue recordingPermissions() {
  return object({{"screen", object({{"granted", JSONValue(true)}})},
                 {"samplingScheduled", JSONValue(true)},
                 {"captureCount", JSONValue(12.0)}});
}

void connected(NativeWorkbenchState& state) {
  state.isConnected = true;
  state.settings = settledSettings();
  state.snapshot = object({{"permissions", recordingPermissions()}});
}

void withPermissions(NativeWorkbenchState& state, JSONValue permissions) {
  connected(state);
  state.snapshot = object({{"permissions", std::move(permissions)}});
}

}  // namespace

ObserverSubscription GalleryWorkbenchStore::onWorkbenchWillChange(std::function<void()> observer) {
  return willChange_.subscribe(std::move(observer));
}

Task<JSONValue> GalleryWorkbenchStore::invoke(std::string, JSONValue::Object) { co_return object({}); }
Task<void> GalleryWorkbenchStore::refresh(bool) { co_return; }

const std::vector<WorkbenchGalleryScene>& workbenchGalleryScenes() {
  using State = NativeWorkbenchState;
  using Navigation = NativeWorkbenchNavigation;
  static const std::vector<WorkbenchGalleryScene> scenes = {
      {"connecting", 420,
       [](State& state, Navigation&) {
         state.starting = true;
         state.status = "正在转换历史记录…";
         state.startupProgress = object({{"completedFiles", JSONValue(3.0)}, {"totalFiles", JSONValue(10.0)}});
       }},
      {"error-connected", 420,
       [](State& state, Navigation&) {
         connected(state);
         state.error = "http_error";
       }},
      {"error-not-connected", 420,
       [](State& state, Navigation&) { state.error = "backend_unreachable"; }},
      {"attention", 420,
       [](State& state, Navigation&) {
         connected(state);
         (*state.snapshot.mutableObject())["proactiveAttention"] = object({{"id", JSONValue("delivery-1")}});
       }},
      {"recording-1", 360,
       [](State& state, Navigation&) {
         connected(state);
         state.settings = object({{"onboarding", object({{"completedAt", JSONValue(nullptr)}})},
                                  {"debug", object({{"activitySamplingEnabled", JSONValue(true)}})}});
       }},
      {"recording-2", 360,
       [](State& state, Navigation&) {
         withPermissions(state, object({{"screen", object({{"granted", JSONValue(false)}})}}));
       }},
      {"recording-3", 360,
       [](State& state, Navigation&) {
         withPermissions(state, object({{"screen", object({{"granted", JSONValue(true)},
                                                            {"requiresRestart", JSONValue(true)}})}}));
       }},
      {"recording-6", 360,
       [](State& state, Navigation&) {
         withPermissions(state, object({{"screen", object({{"granted", JSONValue(true)}})},
                                        {"captureHealth", object({{"status", JSONValue("blocked")}})}}));
       }},
      {"shell", 640,
       [](State& state, Navigation&) {
         connected(state);
         (*state.snapshot.mutableObject())["persistentT1"] = object({{"count", JSONValue(3.0)}});
       }},
      {"shell-chat", 640,
       [](State& state, Navigation& navigation) {
         connected(state);
         (*state.snapshot.mutableObject())["persistentT1"] = object({{"count", JSONValue(3.0)}});
         navigation.setTab(NativeWorkbenchTab::brannock);
       }},
  };
  return scenes;
}

}  // namespace kw
