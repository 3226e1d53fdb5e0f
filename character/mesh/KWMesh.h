#ifndef KELWICK_CHARACTER_MESH_KW_MESH_H
#define KELWICK_CHARACTER_MESH_KW_MESH_H

/*
 * The face and limb mesh engines: after each model update they rewrite the
 * vertices (and, for the sticker, the texture coordinates and opacity) of
 * named drawables. Plain C interface; nothing thrown crosses it.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One drawable for one frame. Both engines use this record. */
typedef struct KWFaceMesh {
  const char* id;       /* may be null: then it never matches a name */
  float* vertices;      /* x, y interleaved, model units; rewritten in place */
  size_t count;         /* floats in vertices: twice the vertex count */
  float* uvs;           /* u, v interleaved, count floats; the sticker pass rewrites them */
  const float* baseUvs; /* the texture coordinates as loaded, count floats */
  float opacity;        /* may be overwritten by the face engine */
  int32_t changed;      /* set to 1 when vertices were rewritten */
  int32_t visible;      /* set to 1 when the drawable must be drawn this frame */
} KWFaceMesh;

/* One named value of the limb frame. */
typedef struct KWLimbChannel {
  const char* name; /* may be null: the record is skipped */
  double value;
} KWLimbChannel;

typedef struct KWFaceMeshRules KWFaceMeshRules;
typedef struct KWLimbMeshRules KWLimbMeshRules;

/* Parses the face mesh rules; null when the text is null or refused. The
   caller owns the result (C++ callers delete it, see FaceMeshRules.h). */
KWFaceMeshRules* kw_face_mesh_rules_create(const char* text);

/* The face pass: 15 reshape values and 5 sticker values. Does nothing when
   any pointer is null. */
void kw_face_mesh_apply(const KWFaceMeshRules* rules, KWFaceMesh* meshes, size_t meshCount, const double* reshapes,
                        const double* stickers);

/* Parses the limb mesh rules from the whole limb document; null when the
   text is null or refused. */
KWLimbMeshRules* kw_limb_mesh_rules_create(const char* text);
void kw_limb_mesh_rules_destroy(KWLimbMeshRules* rules);

/* 1 when every mesh of the rules is matched by a drawable with the right
   vertex count, else 0. */
int32_t kw_limb_mesh_validate(const KWLimbMeshRules* rules, const KWFaceMesh* meshes, size_t meshCount);

/* The limb pass for one action; 1 when its operations were applied, 0 when
   the call changed nothing. */
int32_t kw_limb_mesh_apply(const KWLimbMeshRules* rules, KWFaceMesh* meshes, size_t meshCount, const char* action,
                           const KWLimbChannel* channels, size_t channelCount);

#ifdef __cplusplus
}
#endif

#endif
