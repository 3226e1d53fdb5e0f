#include "app/stage/NativePetStage.h"

namespace kw {

NativePetStageStore::~NativePetStageStore() = default;
NativePetStageSurface::~NativePetStageSurface() = default;

}  // namespace kw
