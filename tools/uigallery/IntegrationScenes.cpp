#include "tools/uigallery/IntegrationScenes.h"

#include <functional>

#include "app/settings/NativeSettingsViewModel.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

using Store = testing::FakeSettingsStore;

std::function<JSONValue(const JSONValue::Object&)> answering(const char* json) {
  return [value = parseJSON(json)](const JSONValue::Object&) { return value; };
}

// A connected desktop edition whose backend serves event push, with one
// coding-agent workspace waiting for approval.
void connected(Store& store, const char* settings) {
  store.reading.connected = true;
  store.reading.eventPushAvailable = true;
  store.reading.snapshot = parseJSON(R"({"persistentT1": {"agentPendingCount": 2}})");
  store.reading.settings = parseJSON(settings);
}

// The receiver as the agent-hook service reports it: running, one folder
// allowed and one waiting, and instructions that run long.
void receiver(Store& store) {
  store.answers["integrations.status"] = answering(R"({"externalAgent": {
      "enabled": true, "notifyWaits": true, "receiverUrl": "http://127.0.0.1:47631/v1/agent-hooks",
      "workspaces": [{"rootPath": "/home/lin/projects/kelwick", "status": "allowed"},
                     {"rootPath": "/home/lin/projects/migration-plan/a-rather-long-folder-name", "status": "pending"}],
      "installPrompt": "Add to ~/.claude/settings.json:\n{\"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"node ~/.local/share/kelwick/agent-hooks/pet-brannock-agent-hook.js stop\"}]}]}}\nCodex: codex --hook-command 'node ~/.local/share/kelwick/agent-hooks/pet-brannock-agent-hook.js'",
      "permissionSyncPending": true}})");
  store.answers["integrations.workspace.choose"] = answering(R"({"path": "/home/lin/projects/research-notes"})");
}

void focus(Store& store, const char* row) {
  store.navigation.settings().select(NativeSettingsPane::general, std::string(row));
}

// A saved OpenClaw connection with both secrets and a save left unfinished.
constexpr const char* kOpenClaw = R"({"agentObservationWebhook": {
    "enabled": true, "preset": "openclaw", "url": "https://gateway.example.com/hooks/agent",
    "handlingInstructions": "Post a one-line summary to the team channel; skip anything private.",
    "openClawTarget": "agent", "openClawAgentId": "main", "openClawChannel": "slack", "openClawTo": "#dev-log",
    "hasBearerToken": true, "hasSigningSecret": true, "configurationPending": true, "detailLevel": "compact"}})";

}  // namespace

const std::vector<SettingsGalleryScene>& integrationGalleryScenes() {
  static const std::vector<SettingsGalleryScene> scenes = {
      // The root page: both sections, two workspaces waiting.
      {"integrations-root", 780, 600, [](Store& store) { connected(store, "{}"); },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { focus(store, "agentObservationWebhook"); }},
      // A backend without event push: intake alone, and the footer.
      {"integrations-root-no-push", 780, 600,
       [](Store& store) {
         connected(store, "{}");
         store.reading.eventPushAvailable = false;
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { focus(store, "onboarding"); }},
      // The intake page: two workspaces, a chosen folder waiting for
      // "Allow this workspace", the instructions and the intake footer.
      {"integrations-intake", 780, 1400,
       [](Store& store) {
         connected(store, R"({"externalAgentActivity": {"enabled": true, "permissionSyncPending": true}})");
         receiver(store);
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { focus(store, "externalAgentActivity.enabled"); },
       {},
       {"native-integrations-choose-workspace", "native-integrations-instructions"}},
      // The event push page after a synthetic test.
      {"integrations-event-push", 780, 1500,
       [](Store& store) {
         connected(store, R"({"agentObservationWebhook": {"detailLevel": "compact",
             "scopes": {"weeklyRecaps": false}, "enabled": true}})");
         store.answers["integrations.webhook.test"] = answering(R"({"status": "sent", "outcome": "202 Accepted"})");
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { focus(store, "agentObservationWebhook"); }, {},
       {"native-integrations-open-webhook", "native-webhook-test"}},
      // The sheet: a generic connection; an OpenClaw one with its target
      // fields, the resume section and both delete buttons; its question.
      {"integrations-sheet-generic", 780, 640,
       [](Store& store) {
         connected(store, R"({"agentObservationWebhook": {"preset": "generic",
             "url": "https://hooks.example.com/kelwick", "hasBearerToken": true}})");
       },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) { model.openSheet(NativeSettingsSheet::webhook); }},
      {"integrations-sheet-pending", 780, 640, [](Store& store) { connected(store, kOpenClaw); },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) { model.openSheet(NativeSettingsSheet::webhook); }},
      {"integrations-sheet-openclaw", 780, 640, [](Store& store) { connected(store, kOpenClaw); },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) {
         model.openSheet(NativeSettingsSheet::webhook);
         centreInSheet("native-webhook-sheet", "native-webhook-channel");
       }},
      {"integrations-sheet-delete", 780, 640, [](Store& store) { connected(store, kOpenClaw); },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) { model.openSheet(NativeSettingsSheet::webhook); },
       {}, {"native-webhook-delete-secret"}},
  };
  return scenes;
}

}  // namespace kw
