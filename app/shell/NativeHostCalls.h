#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativePetRendering;

// The host commands that belong to the application shell rather than to
// the store or the device host: windows, the character's parameter tools
// and mood previews, the runtime log, folder choices, a coding agent's
// workspace path, the application's description, quitting and relaunching.
// The device host hands every host method of the local device dispatcher
// here. Everything runs
// on the main executor.
class NativeHostCalls {
 public:
  using Params = JSONValue::Object;

  // What the commands reach: the delegate's actions and the store's
  // services, as the delegate wires them.
  struct Target {
    std::function<void(bool visible, bool save)> setPetVisible;
    std::function<void()> showWorkspace;
    // The mood preview on the character (source "preview").
    std::function<void(const std::string& mood, const std::string& intensity)> applyPetMood;
    // The speech mood, or none to clear it (source "debug").
    std::function<void(const std::optional<std::string>& mood)> applyPetSpeechMood;
    // The character settings of the store's snapshot, back on the character.
    std::function<void()> applyCharacter;
    std::function<bool()> requestedPetVisible;
    std::function<bool()> petPanelVisible;
    std::function<NativePetRendering*()> renderer;
    // The store's body input "mood" with source "debug".
    std::function<void(const std::string& value)> recordMoodInput;
    std::function<std::optional<std::filesystem::path>()> activeProfileRoot;
    // Throws "engine-profile-not-ready" unless connected with a profile.
    std::function<std::filesystem::path()> requireBusinessProfile;
    std::function<Task<JSONValue>(std::string level, std::string correlationID)> diagnosticSnapshot;
    std::function<void()> clearLog;
    std::function<Task<bool>(JSONValue snapshot)> exportDiagnostics;
    std::function<std::filesystem::path()> runtimeLogFile;
    // Shows a file or folder selected in the desktop's file manager.
    std::function<void(const std::filesystem::path&)> reveal;
    // A folder the user picks without blocking the main thread; none when
    // cancelled.
    std::function<Task<std::optional<std::filesystem::path>>(std::string message, std::string prompt)> chooseFolder;
    // Throws "engine-profile-not-ready" while the directory access is off.
    std::function<void(const std::filesystem::path&, const std::string& purpose)> rememberSelection;
    std::function<JSONValue(const std::string& rootPath, const std::string& intent)> canonicalizeWorkspace;
    std::function<JSONValue()> appInfo;
    // Both queue the termination and return at once; relaunch throws when
    // the new process cannot be started.
    std::function<void()> quit;
    std::function<void()> relaunch;
  };

  NativeHostCalls(Executor& main, Target target);
  ~NativeHostCalls();
  NativeHostCalls(const NativeHostCalls&) = delete;
  NativeHostCalls& operator=(const NativeHostCalls&) = delete;

  // The held values of each motion test.
  static const std::map<std::string, std::map<std::string, double>>& motionTests();
  static const std::vector<std::string>& emojiParameters();

  // Answers one command. Unknown names (letter case counts) fail.
  Task<JSONValue> call(std::string name, Params params);

  bool previewingMood() const noexcept { return previewingMood_; }
  void setPreviewingMood(bool previewing) noexcept { previewingMood_ = previewing; }
  // The delegate's one preview task slot (shared with the bubble's voice
  // preview); a new motion test or clearing the preview cancels it.
  void cancelPreview();
  void setPreviewTask(TaskHandle<void> task);

  // "rig-notes.json" of the active profile, or {"notes": []}.
  JSONValue parameterNotes() const;

 private:
  Task<JSONValue> motion(Params params);
  JSONValue saveNote(const Params& params);
  Task<JSONValue> chooseFolder(bool import);
  Task<void> releaseAfter(double seconds, std::vector<std::string> held);

  Executor& main_;
  Target target_;
  bool previewingMood_ = false;
  std::optional<TaskHandle<void>> previewTask_;
};

// The items argument of the file manager's "ShowItems" call, in GVariant
// text: one file URI of `path`, every byte but unreserved ones and "/"
// percent-encoded, so no file name can end the string or add an item.
std::string fileManagerShowItemsArgument(const std::filesystem::path& path);

}  // namespace kw
