#ifndef KELWICK_CHARACTER_RENDER_KW_RIG_H
#define KELWICK_CHARACTER_RENDER_KW_RIG_H

/*
 * The model bridge: one opaque handle per character view. The view creates
 * it from the model settings file, stages each frame's values, asks for a
 * frame, and reads back geometry, pixels or whole frames. Every function
 * accepts a null handle and then does nothing and returns false, 0 or "".
 */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "character/mesh/KWMesh.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KWRig KWRig;

/* A box of pixels, top-left origin, [x0, x1) × [y0, y1). */
typedef struct KWRigRect {
  int32_t x0, y0, x1, y1;
} KWRigRect;

/* Where presented frames go: the host's window. `pixels` are premultiplied
   BGRA (blue in the lowest byte), top row first, `stride` bytes per row;
   they are valid only during the call. `changed` holds every pixel that may
   differ from the frame presented before (the whole frame for the first
   one and after a resize; empty, all zero, when nothing changed), so a host
   that keeps the last frame copies only that. */
typedef struct KWRigPresentTarget {
  void* context;
  void (*present)(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                  KWRigRect changed);
} KWRigPresentTarget;

/* `shaderDirectory` is kept for the caller's bookkeeping and never read.
   Without a present target the handle still draws off screen. */
KWRig* kw_rig_create(const char* modelPath, const char* shaderDirectory, const KWRigPresentTarget* target,
                     char* messageBuffer, size_t messageBufferLength);
void kw_rig_destroy(KWRig* rig);

bool kw_rig_frame(KWRig* rig, int32_t width, int32_t height, float dt, float modelScale);
bool kw_rig_frame_offscreen(KWRig* rig, int32_t width, int32_t height, float dt, float modelScale);
/* On by default: a frame redraws only the parts where drawables changed
   since the previous frame, with the same bytes as a whole redraw. Off
   redraws every frame whole. */
void kw_rig_set_damage_tracking(KWRig* rig, bool enabled);
/* The box around what the last frame redrew, top-left origin in pixels,
   [x0, x1) × [y0, y1); empty (all zero) when nothing changed. */
void kw_rig_damage_rect(KWRig* rig, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
bool kw_rig_model_size(KWRig* rig, float* outWidth, float* outHeight, float viewWidth, float viewHeight,
                       float modelScale);
bool kw_rig_controls_center_x(KWRig* rig, float* outX, float viewWidth, float viewHeight, float modelScale);

bool kw_rig_set_face_mesh_rules(KWRig* rig, const char* text);
int32_t kw_rig_set_limb_mesh_rules(KWRig* rig, const char* text);
void kw_rig_set_face_mesh_frame(KWRig* rig, const double* reshapes, const double* stickers);
void kw_rig_clear_parameters(KWRig* rig);
void kw_rig_set_parameter(KWRig* rig, const char* id, float value);
void kw_rig_set_post_parameter(KWRig* rig, const char* id, float value);
void kw_rig_add_post_parameter(KWRig* rig, const char* id, float value);
void kw_rig_set_physics_input(KWRig* rig, const char* id, float value);
void kw_rig_set_idle_director(KWRig* rig, bool directorDrives);
void kw_rig_set_focus_eye_rules(KWRig* rig, float eyeBlend, float saccade, float eyeDegrees);
void kw_rig_set_focus(KWRig* rig, bool active, float x, float y, float duration);
void kw_rig_set_focus_head_enabled(KWRig* rig, bool enabled);
void kw_rig_set_lip(KWRig* rig, float level);
void kw_rig_set_limb_mesh_frame(KWRig* rig, const char* name, const KWLimbChannel* channels, size_t count);
void kw_rig_add_limb_parameter(KWRig* rig, const char* id, bool post, double value);

/* y counts from the bottom row. */
uint8_t kw_rig_alpha(KWRig* rig, int32_t x, int32_t y);
/* RGBA rows from the bottom row up. */
bool kw_rig_copy_rgba(KWRig* rig, uint8_t* buffer, size_t length);
uint64_t kw_rig_alpha_readback_bytes(KWRig* rig);
uint64_t kw_rig_snapshot_readback_bytes(KWRig* rig);

int32_t kw_rig_parameter_count(KWRig* rig);
int32_t kw_rig_drawable_count(KWRig* rig);
float kw_rig_parameter(KWRig* rig, const char* id);
const char* kw_rig_parameter_id(KWRig* rig, int32_t index);
float kw_rig_parameter_min(KWRig* rig, int32_t index);
float kw_rig_parameter_max(KWRig* rig, int32_t index);
float kw_rig_parameter_default(KWRig* rig, int32_t index);
void kw_rig_debug_parameter(KWRig* rig, const char* id, bool enabled, float value);

#ifdef __cplusplus
}
#endif

#endif
