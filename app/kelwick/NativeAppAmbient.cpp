#include "app/kelwick/NativeAppAmbient.h"

#include <variant>

#include "store/NativeStore.h"

namespace kw {

NativeAmbientPlayback::Store ambientPlaybackStore(NativeStore& store) {
  NativeAmbientPlayback::Store hooks;
  hooks.quiet = [&store] { return store.quietState().get().isQuiet(); };
  hooks.userAway = [&store] { return store.userAway(); };
  hooks.brannockOnStage = [&store] { return store.brannockOnStage(); };
  hooks.capabilityIsEnabled = [&store](const std::string& id) { return store.capabilityIsEnabled(id); };
  hooks.agentWaitPresentation = [&store](const BackendDelivery& delivery) {
    using Wait = NativeAmbientPlayback::AgentWait;
    const NativeAgentHooks::WaitPresentation presentation = store.agentWaitPresentation(delivery);
    if (const auto* present = std::get_if<NativeAgentHooks::Present>(&presentation)) {
      return Wait{Wait::Kind::present, present->hostApplication};
    }
    if (std::holds_alternative<NativeAgentHooks::HostFrontmost>(presentation)) {
      return Wait{Wait::Kind::hostFrontmost, std::nullopt};
    }
    return Wait{Wait::Kind::stale, std::nullopt};
  };
  hooks.session = [&store] {
    NativeAmbientPlayback::Session session;
    if (const NativeStore::Session bound = store.backendSession) {
      session.identity = bound;
      session.answerOffer = store.capabilityOfferAnswer();
    }
    return session;
  };
  hooks.enableOptionalCapability = [&store](std::string id) { return store.enableOptionalCapability(std::move(id)); };
  hooks.showError = [&store](std::exception_ptr error, const std::string& stage) { store.showError(error, stage); };
  hooks.finishChatPlayback = [&store](const std::string& operationID) { store.finishChatPlayback(operationID); };
  return hooks;
}

}  // namespace kw
