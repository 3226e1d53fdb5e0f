#pragma once

#include "app/stage/NativeAmbientPlayback.h"

namespace kw {

class NativeStore;

// The store's side of ambient playback: its quiet and presence state, the
// agent waits, the optional capabilities and the bound backend session.
NativeAmbientPlayback::Store ambientPlaybackStore(NativeStore& store);

}  // namespace kw
