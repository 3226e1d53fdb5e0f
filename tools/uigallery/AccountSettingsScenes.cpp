// The account and devices pane: the AI rows of a build without the maker's
// account (a key of the user's own, a local server, an administered
// configuration, a pending one), the hosted account signed in and signed
// out, the deletion's notices and dialog, and the connection sheet with its
// confirmation, pending and saving.
#include <chrono>

#include "app/settings/NativeSettingsViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tools/uigallery/SettingsScenes.h"

namespace kw {
namespace {

using Store = testing::FakeSettingsStore;

// The demo's configuration: OpenAI with a key held, editable, over the
// self-hosted backend.
void byok(Store& store) {
  store.reading.settings = parseJSON(R"({"aiProvider": "openai", "aiModel": "gpt-4o-mini",
      "aiBaseURL": "https://api.openai.com/v1", "modelConfigurationEditable": true,
      "modelConfigurationPending": false, "hasAiApiKey": true, "hasAiProviderKeys": {"openai": true}})");
  store.reading.backendEndpoint = "https://kelwick.home.example:8443/api";
}

void local(Store& store) {
  byok(store);
  store.reading.settings = parseJSON(R"({"aiProvider": "lm-studio", "aiModel": "qwen2.5-7b-instruct",
      "aiBaseURL": "http://localhost:1234/v1", "modelConfigurationEditable": true,
      "hasAiProviderKeys": {"lm-studio": false}})");
}

// A hosted build signed in, the account's last refresh failed.
void hosted(Store& store) {
  store.reading.hasOfficial = true;
  store.reading.settings = parseJSON(R"({"aiProvider": "kelwick-cloud", "aiModel": "kelwick-cloud",
      "modelConfigurationEditable": true})");
  store.reading.snapshot = parseJSON(R"({"cloud": {"session": "signedIn", "email": "ada@example.com",
      "userId": "usr_8f2c41d0", "lastError": "The account service could not be reached. Showing the last known state."}})");
}

void accountPane(Store&, NativeSettingsViewModel& model, ManualExecutor&) {
  model.selectPane(NativeSettingsPane::aiAccount);
}

}  // namespace

std::vector<SettingsGalleryScene> accountSettingsGalleryScenes() {
  return {
      // Without the maker's account: the user's own key, a local server,
      // a configuration only the administrator may change.
      {"account-byok", 780, 640, byok, accountPane},
      {"account-local", 780, 640, local, accountPane},
      {"account-administered", 780, 600,
       [](Store& store) {
         byok(store);
         store.reading.settings = parseJSON(R"({"aiProvider": "openai", "modelConfigurationEditable": false})");
       },
       accountPane},
      // A configuration left unconfirmed: the sheet opened by itself, then
      // cancelled, leaves the row.
      {"account-pending-row", 780, 600,
       [](Store& store) {
         byok(store);
         store.reading.settings = parseJSON(R"({"aiProvider": "openai", "aiModel": "gpt-4o-mini",
             "modelConfigurationEditable": true, "modelConfigurationPending": true})");
       },
       accountPane, {}, {"native-model-connection-cancel"}},
      // A hosted build: signed in with the last error, the developer tools
      // unlocked; signed out with the sign-in card.
      {"account-hosted", 780, 700, hosted,
       [](Store& store, NativeSettingsViewModel& model, ManualExecutor& executor) {
         for (int i = 0; i < 5; ++i) model.developerTap();
         accountPane(store, model, executor);
       }},
      {"account-signed-out", 780, 600,
       [](Store& store) {
         hosted(store);
         store.reading.snapshot = parseJSON(R"({"cloud": {"session": "signedOut"}})");
       },
       accountPane, {}, {}, true},
      // The deletion asked first, and both notices: accepted, but the
      // sign-out failed.
      {"account-deletion-dialog", 780, 600, hosted, accountPane, {}, {"native-account-delete"}},
      {"account-deletion-notices", 780, 640,
       [](Store& store) {
         hosted(store);
         store.answers["cloud.requestAccountDeletion"] = [](const JSONValue::Object&) {
           return JSONValue(JSONValue::Object{});
         };
         store.failing["cloud.logout"] = "操作未完成，请重试。";
       },
       accountPane, {}, {"native-account-delete", "native-account-dialog-confirm"}},
      // The connection sheet: a key of the user's own, moved to a local
      // server, the confirmation naming the backend's host, pending, and
      // saving.
      {"account-sheet-byok", 780, 600, byok, accountPane, {}, {"native-ai-edit-connection"}},
      {"account-sheet-local", 780, 600, byok, accountPane, {}, {"native-ai-source-local"}},
      {"account-sheet-confirmation", 780, 600, byok, accountPane, {},
       {"native-ai-source-local", "native-model-connection-save"}},
      {"account-sheet-pending", 780, 600,
       [](Store& store) {
         byok(store);
         store.reading.settings = parseJSON(R"({"aiProvider": "openai", "aiModel": "gpt-4o-mini",
             "modelConfigurationEditable": true, "modelConfigurationPending": true})");
       },
       accountPane},
      {"account-sheet-saving", 780, 600,
       [](Store& store) {
         byok(store);
         store.commandDelay = std::chrono::hours(1);
       },
       accountPane, {}, {"native-ai-source-local", "native-model-connection-save", "native-model-connection-continue"}},
  };
}

}  // namespace kw
