// The same span loops, compiled for AVX2 (see CMakeLists.txt).
#define KW_RASTER_NAMESPACE avx2
#include "character/render/RasterKernels.inc"
