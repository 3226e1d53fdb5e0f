#include "app/stage/NativePetStage.h"

NativePetStageStore::~NativePetStageStore() = default;
NativePetStageSurface::~NativePetStageSurface() = default;
