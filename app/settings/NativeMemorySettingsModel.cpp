#include "app/settings/NativeMemorySettingsModel.h"

#include <exception>

#include "support/async/Spawn.h"
#include "support/base/UUID.h"
#include "support/localization/Localization.h"

namespace kw {

NativeMemorySettingsModel::NativeMemorySettingsModel(NativeSettingsStore& store, Executor& main)
    : store_(store), main_(main), operationID_(makeUUID()) {}

NativeMemorySettingsModel::~NativeMemorySettingsModel() { liveness_.invalidate(); }

bool NativeMemorySettingsModel::buttonEnabled() const { return !busy_ && !store_.settingsReading().isBusy; }

void NativeMemorySettingsModel::requestClear() {
  if (!buttonEnabled()) return;
  confirm_ = true;
  changed();
}

void NativeMemorySettingsModel::cancel() {
  if (!confirm_) return;
  confirm_ = false;
  changed();
}

void NativeMemorySettingsModel::confirmClear() {
  confirm_ = false;
  changed();
  spawn(main_, clear());
}

Task<void> NativeMemorySettingsModel::clear() {
  if (busy_) co_return;
  busy_ = true;
  failure_.reset();
  changed();
  // The store outlives the section; the section's state is touched only
  // while it lives, but a failure is recorded either way.
  NativeSettingsStore& store = store_;
  const LivenessToken alive = liveness_.token();
  JSONValue::Object params;
  params.emplace("operationId", JSONValue(operationID_));
  std::exception_ptr error;
  try {
    auto clearing = store.pageCommands().invoke("memory.clear", std::move(params));
    co_await clearing;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // Localized now: the message stays in the language of the moment it
    // failed.
    if (alive) failure_ = L("操作未完成，请重试。");
    store.recordFailure("error", "memory.action_failed", error, "memory.clear");
  } else if (alive) {
    // The next clear is a new operation.
    operationID_ = makeUUID();
  }
  if (!alive) co_return;
  busy_ = false;
  changed();
}

void NativeMemorySettingsModel::changed() {
  if (onChanged_) onChanged_();
}

}  // namespace kw
