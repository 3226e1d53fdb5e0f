#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "character/mesh/FaceMeshRules.h"
#include "tests/character/mesh/FaceRulesFixture.h"
#include "tests/character/mesh/MeshTestSupport.h"

namespace {

using kw::mesh::test::Drawable;
using kw::mesh::test::grid;
using kw::mesh::test::records;

// Brow centres at (-1, 1) and (1, 1): along = x / 2, across = (1 - y) / 2,
// so across grows downwards and one face unit is two model units.
double along(float x, float) { return x / 2.0; }
double across(float, float y) { return (1.0 - y) / 2.0; }

std::unique_ptr<KWFaceMeshRules> rules(const char* compression = "0.5") {
  return std::unique_ptr<KWFaceMeshRules>(kw_face_mesh_rules_create(kw::mesh::test::faceRules(compression).c_str()));
}

struct Face {
  std::vector<Drawable> drawables{
      {"BrowL", grid(-1.5f, -0.5f, 5, 1, 1, 1), {}, {}, 1},
      {"BrowR", grid(0.5f, 1.5f, 5, 1, 1, 1), {}, {}, 1},
      {"EyeL", grid(-1.4f, -0.6f, 3, 0.3f, -0.3f, 3), {}, {}, 1},
      {"IrisL", grid(-1.1f, -0.9f, 2, 0.1f, -0.1f, 2), {}, {}, 1},
      {"ShineL", grid(-1.05f, -0.95f, 2, 0.05f, -0.05f, 2), {}, {}, 1},
      {"Mouth", grid(-0.4f, 0.4f, 5, -1, -1, 1), {}, {}, 1},
      {"Sticker", grid(0, 1, 2, 0, 1, 2), {9, 9, 9, 9, 9, 9, 9, 9}, grid(0, 1, 2, 0, 1, 2), 0},
  };
  std::vector<KWFaceMesh> meshes = records(drawables);
  double reshapes[15] = {};
  double stickers[5] = {};

  void apply(const KWFaceMeshRules* r) { kw_face_mesh_apply(r, meshes.data(), meshes.size(), reshapes, stickers); }
  KWFaceMesh& mesh(const char* id) {
    for (KWFaceMesh& m : meshes) {
      if (std::string(m.id) == id) return m;
    }
    throw std::out_of_range(id);
  }
  const std::vector<float>& start(const char* id) {
    static std::vector<Drawable> original = Face().drawables;
    for (const Drawable& d : original) {
      if (d.id == id) return d.vertices;
    }
    throw std::out_of_range(id);
  }
  bool untouched(const char* id) {
    const KWFaceMesh& m = mesh(id);
    return std::vector<float>(m.vertices, m.vertices + m.count) == start(id) && m.changed == 0;
  }
};

TEST(FaceMeshEngine, HidesHighlightsOnlyAboveOneHalf) {
  auto r = rules();
  for (auto [value, opacity] : {std::pair{0.5, 1.0f}, {0.51, 0.0f}}) {
    Face face;
    face.reshapes[8] = value;
    face.apply(r.get());
    EXPECT_EQ(face.mesh("ShineL").opacity, opacity) << value;
  }
}

TEST(FaceMeshEngine, ZeroWeightsLeaveEverythingAlone) {
  auto r = rules();
  Face face;
  face.apply(r.get());
  for (const char* id : {"BrowL", "BrowR", "EyeL", "IrisL", "Mouth", "Sticker"}) EXPECT_TRUE(face.untouched(id)) << id;
  // The sticker's texture coordinates are still restored.
  EXPECT_EQ(face.drawables[6].uvs, face.drawables[6].baseUvs);
}

TEST(FaceMeshEngine, WithoutTheSecondBrowOnlyHighlightsAndStickerResetRun) {
  auto r = rules();
  Face face;
  face.drawables.erase(face.drawables.begin() + 1);
  face.meshes = records(face.drawables);
  face.reshapes[0] = 1;
  face.reshapes[5] = 1;
  face.reshapes[8] = 1;
  face.stickers[0] = 1;
  face.apply(r.get());
  EXPECT_EQ(face.mesh("ShineL").opacity, 0);
  EXPECT_EQ(face.drawables[5].uvs, face.drawables[5].baseUvs);
  EXPECT_EQ(face.mesh("Sticker").opacity, 0);
  for (const char* id : {"BrowL", "EyeL", "Sticker"}) EXPECT_TRUE(face.untouched(id)) << id;
}

TEST(FaceMeshEngine, AngryBrowPutsAStraightBrowsEndsOnTheirTargets) {
  auto r = rules();
  Face face;
  face.reshapes[0] = 1;
  face.apply(r.get());
  for (const char* id : {"BrowL", "BrowR"}) {
    const KWFaceMesh& m = face.mesh(id);
    const double side = id == std::string("BrowL") ? -1 : 1;
    // The outer end (largest side × along) is the first vertex of the left
    // brow and the last of the right one.
    const float* outer = side < 0 ? m.vertices : m.vertices + 8;
    const float* inner = side < 0 ? m.vertices + 8 : m.vertices;
    EXPECT_NEAR(along(outer[0], outer[1]), side * 0.8, 1e-6) << id;
    EXPECT_NEAR(across(outer[0], outer[1]), -0.1, 1e-6) << id;
    EXPECT_NEAR(along(inner[0], inner[1]), side * 0.3, 1e-6) << id;
    EXPECT_NEAR(across(inner[0], inner[1]), 0.1, 1e-6) << id;
    // The middle sits on the chord, pulled up by the arch.
    EXPECT_NEAR(across(m.vertices[4], m.vertices[5]), -0.05, 1e-6) << id;
    EXPECT_EQ(m.changed, 1);
  }
}

TEST(FaceMeshEngine, BrowShapeUsesTheValuesOfTheBrowsSide) {
  auto r = rules();
  Face face;
  face.reshapes[9] = 0.1;    // left outer
  face.reshapes[10] = -0.2;  // left inner
  face.apply(r.get());
  const KWFaceMesh& left = face.mesh("BrowL");
  EXPECT_NEAR(across(left.vertices[0], left.vertices[1]), 0.1, 1e-6);
  EXPECT_NEAR(across(left.vertices[8], left.vertices[9]), -0.2, 1e-6);
  EXPECT_NEAR(along(left.vertices[0], left.vertices[1]), -0.75, 1e-6);
  EXPECT_TRUE(face.untouched("BrowR"));
}

TEST(FaceMeshEngine, BrowWithoutAlongExtentIsLeftAlone) {
  auto r = rules();
  Face face;
  face.drawables[0].vertices = grid(-1, -1, 1, 1.2f, 0.8f, 5);
  face.meshes = records(face.drawables);
  face.reshapes[0] = 1;
  face.reshapes[9] = 0.3;
  face.apply(r.get());
  EXPECT_EQ(std::vector<float>(face.mesh("BrowL").vertices, face.mesh("BrowL").vertices + 10),
            face.drawables[0].vertices);
  EXPECT_EQ(face.mesh("BrowL").changed, 0);
}

TEST(FaceMeshEngine, EyeShapesMoveTheirGroups) {
  // EyeL spans along -0.7 .. -0.3 and across 0.35 .. 0.65 (centre -0.5, 0.5).
  struct Shape {
    int index;
    const char* compression;
    std::function<void(const KWFaceMesh& eye, const KWFaceMesh& iris)> check;
  };
  const std::vector<Shape> shapes = {
      {1, "1",
       [](const KWFaceMesh& eye, const KWFaceMesh&) {
         for (std::size_t i = 0; i < 18; ++i) EXPECT_FLOAT_EQ(eye.vertices[i], Face().drawables[2].vertices[i]);
       }},
      {1, "0",
       [](const KWFaceMesh& eye, const KWFaceMesh&) {
         // Everything above the line (across < 0.5 - 0.15 × 0.5) collapses onto it.
         for (std::size_t v = 0; v < 3; ++v)
           EXPECT_NEAR(across(eye.vertices[2 * v], eye.vertices[2 * v + 1]), 0.425, 1e-6);
         EXPECT_NEAR(across(eye.vertices[17], eye.vertices[17]), 0.65, 1e-6);
       }},
      {2, "0.5",
       [](const KWFaceMesh& eye, const KWFaceMesh&) {
         // Left eye, side -1: the outer corner (smaller along) goes down.
         EXPECT_NEAR(across(eye.vertices[6], eye.vertices[7]), 0.5 + 0.2 * 0.3, 1e-6);
         EXPECT_NEAR(across(eye.vertices[10], eye.vertices[11]), 0.5 - 0.2 * 0.3, 1e-6);
       }},
      {4, "0.5",
       [](const KWFaceMesh& eye, const KWFaceMesh& iris) {
         EXPECT_NEAR(along(iris.vertices[0], iris.vertices[1]), -0.5 - 0.025, 1e-6);
         EXPECT_NEAR(across(iris.vertices[0], iris.vertices[1]), 0.5 - 0.025, 1e-6);
         EXPECT_EQ(eye.changed, 0);
       }},
      {5, "0.5",
       [](const KWFaceMesh& eye, const KWFaceMesh&) {
         EXPECT_NEAR(along(eye.vertices[0], eye.vertices[1]), -0.5 - 0.4, 1e-6);
         EXPECT_NEAR(across(eye.vertices[0], eye.vertices[1]), 0.5 - 0.3, 1e-6);
       }},
      {6, "0.5",
       [](const KWFaceMesh& eye, const KWFaceMesh&) {
         EXPECT_NEAR(across(eye.vertices[8], eye.vertices[9]), 0.5 - 0.1, 1e-6);
         EXPECT_NEAR(across(eye.vertices[6], eye.vertices[7]), 0.5, 1e-6);
       }},
  };
  for (const Shape& s : shapes) {
    auto r = rules(s.compression);
    Face face;
    face.reshapes[s.index] = 1;
    face.apply(r.get());
    SCOPED_TRACE(s.index);
    s.check(face.mesh("EyeL"), face.mesh("IrisL"));
  }
}

TEST(FaceMeshEngine, CatMouthMakesAWave) {
  auto r = rules();
  Face face;
  face.reshapes[7] = 1;
  face.apply(r.get());
  const KWFaceMesh& m = face.mesh("Mouth");
  // along -0.2 .. 0.2: the middle and the ends rise by half the amplitude,
  // the quarter points drop by half of it.
  for (auto [vertex, shift] : {std::pair{0, -0.1}, {1, 0.1}, {2, -0.1}, {3, 0.1}, {4, -0.1}}) {
    EXPECT_NEAR(across(m.vertices[2 * vertex], m.vertices[2 * vertex + 1]), 1.0 + shift, 1e-6) << vertex;
  }
  EXPECT_EQ(m.changed, 1);
}

TEST(FaceMeshEngine, DrawsTheFirstPositiveStickerFromItsAtlasCell) {
  auto r = rules();
  Face face;
  face.stickers[1] = 0.3;
  face.stickers[2] = 0.9;
  face.apply(r.get());
  const KWFaceMesh& quad = face.mesh("Sticker");
  EXPECT_FLOAT_EQ(quad.opacity, 0.3f);
  EXPECT_EQ(quad.changed, 1);
  EXPECT_EQ(quad.visible, 1);
  // "q": rect (128, 0, 128, 64) of a 512 atlas, placed at (0.7, -0.2), side 0.4.
  const std::vector<float> uvs(quad.uvs, quad.uvs + 8);
  EXPECT_EQ(uvs, (std::vector<float>{0.25f, 0.875f, 0.5f, 0.875f, 0.25f, 1.0f, 0.5f, 1.0f}));
  const double expected[4][2] = {{0.5, 0.0}, {0.9, 0.0}, {0.5, -0.4}, {0.9, -0.4}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(along(quad.vertices[2 * k], quad.vertices[2 * k + 1]), expected[k][0], 1e-6) << k;
    EXPECT_NEAR(across(quad.vertices[2 * k], quad.vertices[2 * k + 1]), expected[k][1], 1e-6) << k;
  }
}

TEST(FaceMeshEngine, QuadWithoutFourVerticesOnlyGetsItsTextureReset) {
  auto r = rules();
  Face face;
  Drawable& sticker = face.drawables[6];
  sticker.vertices = grid(0, 1, 5, 0, 0, 1);
  sticker.uvs.assign(10, 9);
  sticker.baseUvs = grid(0, 1, 5, 0.5f, 0.5f, 1);
  face.meshes = records(face.drawables);
  face.stickers[0] = 1;
  face.apply(r.get());
  EXPECT_EQ(sticker.uvs, sticker.baseUvs);
  EXPECT_EQ(face.mesh("Sticker").changed, 0);
  EXPECT_EQ(face.mesh("Sticker").opacity, 0);
}

TEST(FaceMeshEngine, NullArgumentsDoNothing) {
  auto r = rules();
  Face face;
  face.reshapes[5] = 1;
  kw_face_mesh_apply(nullptr, face.meshes.data(), face.meshes.size(), face.reshapes, face.stickers);
  kw_face_mesh_apply(r.get(), face.meshes.data(), face.meshes.size(), nullptr, face.stickers);
  kw_face_mesh_apply(r.get(), face.meshes.data(), face.meshes.size(), face.reshapes, nullptr);
  EXPECT_TRUE(face.untouched("EyeL"));
}

}  // namespace
