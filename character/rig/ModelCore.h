#ifndef KELWICK_CHARACTER_RIG_MODEL_CORE_H
#define KELWICK_CHARACTER_RIG_MODEL_CORE_H

/*
 * The character model core: rig3 revival, model instances and their update,
 * behind a flat C interface. Nothing here allocates; the caller provides the
 * rig buffer (address and size multiples of 64) and the instance block
 * (address a multiple of 16, size from kwmGetSizeofModel).
 *
 * Failures are results (null, -1 or 0) plus one message through the log
 * function, if one is installed.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*kwmLogFunction)(const char* message);

/* A revived rig3 buffer; its address is the buffer's first byte. */
typedef struct kwmRig kwmRig;
/* An initialised instance block; its address is the block's first byte. */
typedef struct kwmModel kwmModel;

/* Version: major in the top 8 bits, minor in the next 8, patch in the low 16. */
uint32_t kwmGetVersion(void);
uint32_t kwmGetRigVersion(const void* address, uint32_t size);
int32_t kwmHasRigConsistency(void* address, uint32_t size);

kwmLogFunction kwmGetLogFunction(void);
void kwmSetLogFunction(kwmLogFunction function);

kwmRig* kwmReviveRigInPlace(void* address, uint32_t size);
void kwmReadCanvasInfo(const kwmModel* model, float* outSizeInPixels, float* outOriginInPixels,
                       float* outPixelsPerUnit);

uint32_t kwmGetSizeofModel(const kwmRig* rig);
kwmModel* kwmInitializeModelInPlace(const kwmRig* rig, void* address, uint32_t size);
void kwmUpdateModel(kwmModel* model);
void kwmResetDrawableDynamicFlags(kwmModel* model);

int32_t kwmGetParameterCount(const kwmModel* model);
const char* const* kwmGetParameterIds(const kwmModel* model);
const float* kwmGetParameterMinimumValues(const kwmModel* model);
const float* kwmGetParameterMaximumValues(const kwmModel* model);
const float* kwmGetParameterDefaultValues(const kwmModel* model);
float* kwmGetParameterValues(kwmModel* model);
const int32_t* kwmGetParameterRepeats(const kwmModel* model);

int32_t kwmGetPartCount(const kwmModel* model);
const char* const* kwmGetPartIds(const kwmModel* model);
float* kwmGetPartOpacities(kwmModel* model);

int32_t kwmGetDrawableCount(const kwmModel* model);
const char* const* kwmGetDrawableIds(const kwmModel* model);
const uint8_t* kwmGetDrawableConstantFlags(const kwmModel* model);
/* The mesh passes of the renderer add their own change bits after an update. */
uint8_t* kwmGetDrawableDynamicFlags(kwmModel* model);
const int32_t* kwmGetDrawableTextureIndices(const kwmModel* model);
const int32_t* kwmGetDrawableRenderOrders(const kwmModel* model);
/* Writable: the face mesh pass writes back the opacities it changes. */
float* kwmGetDrawableOpacities(kwmModel* model);
const int32_t* kwmGetDrawableMaskCounts(const kwmModel* model);
const int32_t* const* kwmGetDrawableMasks(const kwmModel* model);
const int32_t* kwmGetDrawableVertexCounts(const kwmModel* model);
/* Writable positions: the mesh passes rewrite vertices after each update. */
float* const* kwmGetDrawableVertexPositions(kwmModel* model);
const float* const* kwmGetDrawableVertexUvs(const kwmModel* model);
const int32_t* kwmGetDrawableIndexCounts(const kwmModel* model);
const uint16_t* const* kwmGetDrawableIndices(const kwmModel* model);
/* Four floats per drawable: red, green, blue, 1. */
const float* kwmGetDrawableMultiplyColors(const kwmModel* model);
const float* kwmGetDrawableScreenColors(const kwmModel* model);
const int32_t* kwmGetDrawableParentPartIndices(const kwmModel* model);

#ifdef __cplusplus
}
#endif

#endif
