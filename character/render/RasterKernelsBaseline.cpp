#define KW_RASTER_NAMESPACE baseline
#include "character/render/RasterKernels.inc"
