#include "character/view/PetRigBridge.h"

namespace kw {

const PetRigBridge& PetRigBridge::native() {
  static const PetRigBridge bridge{
      kw_rig_create,
      kw_rig_destroy,
      kw_rig_frame,
      kw_rig_frame_offscreen,
      kw_rig_model_size,
      kw_rig_controls_center_x,
      kw_rig_set_face_mesh_rules,
      kw_rig_set_limb_mesh_rules,
      kw_rig_set_face_mesh_frame,
      kw_rig_clear_parameters,
      kw_rig_set_parameter,
      kw_rig_set_post_parameter,
      kw_rig_add_post_parameter,
      kw_rig_set_physics_input,
      kw_rig_set_idle_director,
      kw_rig_set_focus_eye_rules,
      kw_rig_set_focus,
      kw_rig_set_focus_head_enabled,
      kw_rig_set_lip,
      kw_rig_set_limb_mesh_frame,
      kw_rig_add_limb_parameter,
      kw_rig_alpha,
      kw_rig_copy_rgba,
      kw_rig_alpha_readback_bytes,
      kw_rig_snapshot_readback_bytes,
      kw_rig_parameter_count,
      kw_rig_drawable_count,
      kw_rig_parameter,
      kw_rig_parameter_id,
      kw_rig_parameter_min,
      kw_rig_parameter_max,
      kw_rig_parameter_default,
      kw_rig_debug_parameter,
  };
  return bridge;
}

}  // namespace kw
