#pragma once

#include "character/render/KWRig.h"

namespace kw {

// The model bridge as the character view calls it: one table of the
// `kw_rig_*` functions. The view never calls the bridge by name, so a test
// can hand it a recording table and check every call of a frame.
struct PetRigBridge {
  decltype(&kw_rig_create) create;
  decltype(&kw_rig_destroy) destroy;
  decltype(&kw_rig_frame) frame;
  decltype(&kw_rig_frame_offscreen) frameOffscreen;
  decltype(&kw_rig_model_size) modelSize;
  decltype(&kw_rig_controls_center_x) controlsCenterX;
  decltype(&kw_rig_set_face_mesh_rules) setFaceMeshRules;
  decltype(&kw_rig_set_limb_mesh_rules) setLimbMeshRules;
  decltype(&kw_rig_set_face_mesh_frame) setFaceMeshFrame;
  decltype(&kw_rig_clear_parameters) clearParameters;
  decltype(&kw_rig_set_parameter) setParameter;
  decltype(&kw_rig_set_post_parameter) setPostParameter;
  decltype(&kw_rig_add_post_parameter) addPostParameter;
  decltype(&kw_rig_set_physics_input) setPhysicsInput;
  decltype(&kw_rig_set_idle_director) setIdleDirector;
  decltype(&kw_rig_set_focus_eye_rules) setFocusEyeRules;
  decltype(&kw_rig_set_focus) setFocus;
  decltype(&kw_rig_set_focus_head_enabled) setFocusHeadEnabled;
  decltype(&kw_rig_set_lip) setLip;
  decltype(&kw_rig_set_limb_mesh_frame) setLimbMeshFrame;
  decltype(&kw_rig_add_limb_parameter) addLimbParameter;
  decltype(&kw_rig_alpha) alpha;
  decltype(&kw_rig_copy_rgba) copyRGBA;
  decltype(&kw_rig_alpha_readback_bytes) alphaReadbackBytes;
  decltype(&kw_rig_snapshot_readback_bytes) snapshotReadbackBytes;
  decltype(&kw_rig_parameter_count) parameterCount;
  decltype(&kw_rig_drawable_count) drawableCount;
  decltype(&kw_rig_parameter) parameter;
  decltype(&kw_rig_parameter_id) parameterID;
  decltype(&kw_rig_parameter_min) parameterMin;
  decltype(&kw_rig_parameter_max) parameterMax;
  decltype(&kw_rig_parameter_default) parameterDefault;
  decltype(&kw_rig_debug_parameter) debugParameter;

  // The real bridge of kw_render.
  static const PetRigBridge& native();
};

}  // namespace kw
