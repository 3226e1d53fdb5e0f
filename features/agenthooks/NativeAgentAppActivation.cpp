#include "features/agenthooks/NativeAgentAppActivation.h"

#include "features/agenthooks/AgentHookTexts.h"
#include "platform/AppActivation.h"

namespace kw {

void NativeAgentAppActivation::open(platform::AppActivation& activation, const std::string& bundleID) {
  // Only an identifier that is valid as it stands selects an application:
  // an alias maps to something else and is refused here.
  if (AgentHookTexts::hostBundleID(bundleID) != bundleID) return;
  if (activation.activate(bundleID)) return;
  activation.launch(bundleID);
}

}  // namespace kw
