#include "features/account/NativeUpdater.h"

#include <utility>

#include "support/base/NativeError.h"
#include "support/documents/ClientData.h"
#include "support/documents/DistributionRegistry.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

bool isSteamEdition(std::string_view distribution) {
  try {
    return ClientData::distribution().resolve(ClientPlatform::macos, distribution).channel == ClientChannel::steam;
  } catch (const DistributionError&) {
    // A word the registry does not know names no Steam edition.
    return false;
  }
}

}  // namespace

NativeUpdater::NativeUpdater(std::string distribution) : steamEdition_(isSteamEdition(distribution)) {
  state_ = JSONValue::object({{"supported", false}, {"status", "disabled"}, {"distribution", std::move(distribution)}});
}

JSONValue NativeUpdater::invoke(std::string_view name) const {
  if (name == "app.update.status") return state_;
  throw NativeError(L(steamEdition_ ? steamText : reinstallText));
}

}  // namespace kw
