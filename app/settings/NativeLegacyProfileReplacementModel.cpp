#include "app/settings/NativeLegacyProfileReplacementModel.h"

#include <utility>

#include "support/async/Spawn.h"

namespace kw {

bool NativeLegacyProfileReplacementModel::shown(const NativeSettingsReading& reading) {
  return reading.connected &&
         (reading.legacyImport == DistributionLegacyImport::userSelected || reading.hasLegacyProfile);
}

bool NativeLegacyProfileReplacementModel::disabled(const NativeSettingsReading& reading) {
  return reading.connectionBusy || reading.isBusy || !reading.legacyProfileKeys;
}

NativeLegacyProfileReplacementModel::NativeLegacyProfileReplacementModel(NativeSettingsStore& store, Executor& main)
    : store_(store), main_(main) {}

void NativeLegacyProfileReplacementModel::choose() { spawn(main_, choosing()); }

Task<void> NativeLegacyProfileReplacementModel::choosing() {
  const LivenessToken alive = liveness_.token();
  auto asking = store_.chooseLegacyProfile();
  std::optional<std::filesystem::path> folder = co_await asking;
  if (!folder || !alive) co_return;
  source_ = std::move(folder);
  confirming_ = true;
  changed();
}

void NativeLegacyProfileReplacementModel::replace() {
  confirming_ = false;
  changed();
  if (!source_) return;
  // Runs to its end whatever becomes of the section: the store shows the
  // outcome.
  spawn(main_, store_.importLegacyProfile(*source_, true));
}

void NativeLegacyProfileReplacementModel::cancel() {
  if (!confirming_) return;
  confirming_ = false;
  changed();
}

void NativeLegacyProfileReplacementModel::changed() {
  if (onChanged) onChanged();
}

}  // namespace kw
