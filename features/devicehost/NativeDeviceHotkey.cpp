// The push-to-talk key: a watch of one modifier key (or caps lock) that
// turns its press into "voice.record.start" and its release into
// "voice.record.stop".
#include "features/devicehost/NativeDevices.h"
#include "support/async/CancellationError.h"

namespace kw {

namespace {

constexpr int kRightOption = 61;

struct HotkeyName {
  std::string_view name;
  int code;
};

constexpr HotkeyName kHotkeys[] = {
    {"right-cmd", 54},    {"left-cmd", 55},    {"right-option", 61}, {"left-option", 58}, {"right-control", 62},
    {"left-control", 59}, {"right-shift", 60}, {"left-shift", 56},   {"caps-lock", 57},
};

}  // namespace

int NativeDevices::hotkeyCode(std::string_view name) {
  for (const HotkeyName& hotkey : kHotkeys) {
    if (hotkey.name == name) return hotkey.code;
  }
  return kRightOption;
}

void NativeDevices::configureHotkey(const JSONValue& settings) {
  const JSONValue* enabledValue = settings.find("voiceHotkeyEnabled");
  const bool enabled = enabledValue != nullptr && enabledValue->boolean() == true;
  const JSONValue* nameValue = settings.find("voiceHotkey");
  const std::string name = nameValue != nullptr && nameValue->isString() ? *nameValue->string() : "right-option";
  platform::KeyWatch* keys = platform_.keys;
  const bool trusted = keys != nullptr && keys->trusted();
  // The trust is part of the signature: granting it and applying the
  // settings again installs the global watch with no other change.
  const std::string signature =
      std::string(enabled ? "true" : "false") + "-" + name + "-" + (trusted ? "true" : "false");
  if (signature == configuredHotkey_) return;
  configuredHotkey_ = signature;
  if (keyPressed_) {
    // A key held while the configuration changes never leaves a recording
    // open.
    keyPressed_ = false;
    cancelRecording();
  }
  removeHotkeyMonitors();
  if (!platform_.globalHotkey || !enabled || keys == nullptr) return;

  const int code = hotkeyCode(name);
  std::shared_ptr<bool> alive = alive_;
  Executor& mainExecutor = main_;
  auto handler = [this, code, alive, &mainExecutor](int keyCode) {
    if (keyCode != code || !*alive) return;
    spawn(mainExecutor, hotkeyEvent(code, alive));
  };
  if (trusted) globalHotkey_ = keys->addGlobalMonitor(handler);
  localHotkey_ = keys->addLocalMonitor(handler);
}

void NativeDevices::removeHotkeyMonitors() {
  if (platform_.keys == nullptr) return;
  if (globalHotkey_ != 0) platform_.keys->removeMonitor(std::exchange(globalHotkey_, 0));
  if (localHotkey_ != 0) platform_.keys->removeMonitor(std::exchange(localHotkey_, 0));
}

Task<void> NativeDevices::hotkeyEvent(int keyCode, std::shared_ptr<bool> alive) {
  if (!*alive || stopped_ || platform_.keys == nullptr) co_return;
  // The key's live state, not the event's: events that come twice or out
  // of order never start two recordings without a stop between them.
  const bool down = platform_.keys->keyDown(keyCode);
  if (down == keyPressed_) co_return;
  keyPressed_ = down;
  try {
    auto call = invoke(down ? "voice.record.start" : "voice.record.stop", {});
    co_await call;
  } catch (const CancellationError&) {
  } catch (...) {
    if (*alive && store_.showError) store_.showError(std::current_exception(), "configure_hotkey");
  }
}

}  // namespace kw
