#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/NativeConnectionStore.h"

namespace kw {

class ManualExecutor;
class NativeOfficialSignInState;

// One picture of a card of the connect step: the sign-in card in either
// shape, the pending-import card, or a confirmation dialog, over a
// connection store in the state the scene sets; `drive` then works the
// sign-in card in virtual time until it shows what the scene is about.
struct ConnectCardGalleryScene {
  std::string name;
  // "sign-in", "sign-in-plain", "pending-import", "dialog", "pairing" (the
  // first run's connect step as the connection chooses it) or "page" (the
  // connection page, its section as the connection chooses it).
  std::string card;
  int width = 480;
  int height = 780;
  std::function<void(NativeConnectionReading&)> prepare;
  std::function<void(NativeOfficialSignInState& signIn, ManualExecutor& executor)> drive;
  // Pasted into the pairing form's invitation field.
  std::string invitation;
  // The connect step's confirmation to open: "fresh-start" or "import".
  std::string confirmation;
};

const std::vector<ConnectCardGalleryScene>& connectCardGalleryScenes();

}  // namespace kw
