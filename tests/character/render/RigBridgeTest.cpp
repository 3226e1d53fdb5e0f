#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "character/render/RigFramework.h"
#include "character/render/RigPrefetch.h"
#include "support/async/ThreadPoolExecutor.h"
#include "tests/character/render/RenderFixture.h"

namespace {

using namespace kw::render;
using namespace kw::render::test;

TEST(RigBridge, CreateFailuresCarryTheUsersMessageAndCountNoInstance) {
  const std::int32_t before = rigFrameworkState().instances;
  struct Case {
    const char* name;
    std::function<void(ModelFolder&)> damage;
    std::function<std::string(const ModelFolder&)> message;
  };
  const auto unreadable = [](const char* name) {
    return [name](const ModelFolder& m) { return "Cannot read model resource: " + (m.folder / name).string(); };
  };
  const auto settings = [](const char* text) {
    return [text](ModelFolder& m) { kw::testing::writeFile(m.settings, text); };
  };
  const std::vector<Case> cases = {
      {"no settings", [](ModelFolder& m) { std::filesystem::remove(m.settings); }, unreadable("model.rig.json")},
      {"no rig", [](ModelFolder& m) { std::filesystem::remove(m.folder / "model.rig3"); }, unreadable("model.rig3")},
      {"rig outside the folder", settings(R"({"version": 1, "model": "../model.rig3"})"), unreadable("../model.rig3")},
      {"absolute rig", settings(R"({"version": 1, "model": "/etc/hostname"})"),
       [](const ModelFolder& m) {
         return "Cannot read model resource: " + m.folder.path().string() + "//etc/hostname";
       }},
      {"rig inconsistent",
       [](ModelFolder& m) {
         std::string bytes = kw::testing::readFile(m.folder / "model.rig3");
         bytes[70] = '\x7f';  // the canvas record's offset, now past the end
         kw::testing::writeFile(m.folder / "model.rig3", bytes);
       },
       [](const ModelFolder&) { return std::string("Rig could not load Tolvar rig3"); }},
      {"not a rig", [](ModelFolder& m) { kw::testing::writeFile(m.folder / "model.rig3", "hello"); },
       [](const ModelFolder&) { return std::string("Rig could not load Tolvar rig3"); }},
      {"no physics", [](ModelFolder& m) { std::filesystem::remove(m.folder / "physics.json"); },
       unreadable("physics.json")},
      {"no texture", [](ModelFolder& m) { std::filesystem::remove(m.folder / "textures/blue.png"); },
       unreadable("textures/blue.png")},
      {"texture not an image", [](ModelFolder& m) { kw::testing::writeFile(m.folder / "textures/red.png", "GIF8"); },
       [](const ModelFolder&) { return std::string("Invalid model texture"); }},
      // Textures load side by side; failures still come in the order of
      // the load: settings, rig, physics, then the textures one by one.
      {"both textures broken",
       [](ModelFolder& m) {
         kw::testing::writeFile(m.folder / "textures/red.png", "GIF8");
         std::filesystem::remove(m.folder / "textures/blue.png");
       },
       [](const ModelFolder&) { return std::string("Invalid model texture"); }},
      {"no rig and no texture",
       [](ModelFolder& m) {
         std::filesystem::remove(m.folder / "model.rig3");
         std::filesystem::remove(m.folder / "textures/red.png");
       },
       unreadable("model.rig3")},
  };
  for (const Case& c : cases) {
    ModelFolder m;
    c.damage(m);
    Handle h(m.settings);
    EXPECT_EQ(h.rig, nullptr) << c.name;
    EXPECT_EQ(h.message, c.message(m)) << c.name;
    EXPECT_EQ(rigFrameworkState().instances, before) << c.name;
  }

  // The message is cut to the buffer, always terminated; no buffer, no write.
  ModelFolder m;
  std::filesystem::remove(m.folder / "model.rig3");
  char small[10];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(kw_rig_create(m.settings.c_str(), "", nullptr, small, sizeof small), nullptr);
  EXPECT_STREQ(small, "Cannot re");
  char none[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(kw_rig_create(m.settings.c_str(), "", nullptr, none, 0), nullptr);
  EXPECT_EQ(none[0], 'x');
}

TEST(RigBridge, TheFrameworkRunsWhileAnyHandleLives) {
  ModelFolder m;
  const RigFrameworkState before = rigFrameworkState();
  auto first = std::make_unique<Handle>(m.settings);
  ASSERT_NE(first->rig, nullptr) << first->message;
  Handle second(m.settings);
  ASSERT_NE(second.rig, nullptr);
  EXPECT_EQ(rigFrameworkState().instances, before.instances + 2);
  EXPECT_EQ(rigFrameworkState().starts, before.starts + (before.instances == 0 ? 1 : 0));
  first.reset();
  EXPECT_EQ(rigFrameworkState().instances, before.instances + 1);
  EXPECT_TRUE(kw_rig_frame_offscreen(second.rig, 8, 8, 0.016f, 1));
  kw_rig_destroy(nullptr);
}

// The model spans x -1 .. 1 and y 0 .. 2; at 64 × 64 one unit is 30.4
// pixels and the model's middle is the target's middle.
TEST(RigBridge, FramesAreReadBackBottomRowFirst) {
  ModelFolder m;
  Handle h(m.settings);
  ASSERT_NE(h.rig, nullptr) << h.message;
  std::vector<std::uint8_t> rgba(64 * 64 * 4, 0xAB);
  EXPECT_EQ(kw_rig_alpha(h.rig, 5, 5), 0);
  EXPECT_FALSE(kw_rig_copy_rgba(h.rig, rgba.data(), rgba.size()));
  // Without a window there is no drawable: nothing is drawn.
  EXPECT_FALSE(kw_rig_frame(h.rig, 64, 64, 0.016f, 1));
  EXPECT_EQ(kw_rig_alpha(h.rig, 5, 5), 0);
  EXPECT_EQ(kw_rig_alpha_readback_bytes(h.rig), 0u);
  EXPECT_FALSE(kw_rig_frame_offscreen(h.rig, 0, 64, 0.016f, 1));

  ASSERT_TRUE(kw_rig_frame_offscreen(h.rig, 64, 64, 0.016f, 1));
  EXPECT_EQ(kw_rig_alpha(h.rig, 5, 5), 255);    // the block, bottom left
  EXPECT_EQ(kw_rig_alpha(h.rig, 55, 5), 0);     // right of it, near the ground
  EXPECT_EQ(kw_rig_alpha(h.rig, 55, 55), 255);  // the flag, top right
  EXPECT_EQ(kw_rig_alpha(h.rig, 0, 0), 0);
  EXPECT_EQ(kw_rig_alpha_readback_bytes(h.rig), 16u);
  EXPECT_EQ(kw_rig_alpha(h.rig, 64, 0), 0);
  EXPECT_EQ(kw_rig_alpha(h.rig, 0, -1), 0);
  EXPECT_EQ(kw_rig_alpha_readback_bytes(h.rig), 16u);

  EXPECT_FALSE(kw_rig_copy_rgba(h.rig, rgba.data(), rgba.size() - 1));
  EXPECT_EQ(rgba[0], 0xAB);
  EXPECT_EQ(kw_rig_snapshot_readback_bytes(h.rig), 0u);
  ASSERT_TRUE(kw_rig_copy_rgba(h.rig, rgba.data(), rgba.size()));
  EXPECT_EQ(kw_rig_snapshot_readback_bytes(h.rig), 64u * 64 * 4);
  const auto pixel = [&](int x, int row) {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(row) * 64 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(5, 5), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(55, 55), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(55, 5), (std::vector<int>{0, 0, 0, 0}));

  // A new size replaces the targets; read-backs follow it.
  ASSERT_TRUE(kw_rig_frame_offscreen(h.rig, 32, 32, 0.016f, 1));
  EXPECT_EQ(kw_rig_alpha(h.rig, 40, 10), 0);
  EXPECT_EQ(kw_rig_alpha(h.rig, 27, 27), 255);
  EXPECT_FALSE(kw_rig_copy_rgba(h.rig, rgba.data(), 32 * 32 * 4 - 1));
  EXPECT_TRUE(kw_rig_copy_rgba(h.rig, rgba.data(), 32 * 32 * 4));
}

// A quad whose keyforms along one parameter (its minimum and maximum) are
// made by `shape` from the quad's own.
template <class Shape>
kw::rig3::ArtMesh keyedQuad(const char* id, float x0, float y0, float x1, float y1, int texture, int parameter,
                        Shape&& shape) {
  kw::rig3::ArtMesh m = quad(id, x0, y0, x1, y1, texture);
  m.axes = {{parameter, {-1, 1}}};
  m.keyforms = {m.keyforms[0], m.keyforms[0]};
  shape(m.keyforms[0], m.keyforms[1]);
  return m;
}

// Drawing only what changed gives every frame the bytes of a whole redraw,
// through an opacity fade, a change of draw order, a move and holds; a
// colour change finer than the rasterizer's 1/256 redraws nothing.
TEST(RigBridge, RedrawsOnlyWhatChangedWithTheBytesOfAWholeFrame) {
  kw::rig3::Model model = asymmetricModel();
  for (const char* id : {"ParamFade", "ParamOrder", "ParamMove", "ParamTint"}) {
    model.parameters.push_back(parameter(id, -1, 1, -1));
  }
  const int fade = 11, order = 12, move = 13, tint = 14;
  model.artMeshes = {
      keyedQuad("Back", -1, 0, 0.6f, 1.6f, 0, fade, [](auto&, auto& last) { last.opacity = 0.2f; }),
      keyedQuad("Front", -0.4f, 0.4f, 1, 2, 1, order,
                [](auto& first, auto& last) {
                  first.drawOrder = 600;
                  last.drawOrder = 400;
                }),
      keyedQuad("Card", -1, 1.7f, -0.6f, 2, 1, move,
                [](auto&, auto& last) {
                  for (std::size_t i = 0; i < last.positions.size(); i += 2) last.positions[i] += 1.5f;
                }),
      keyedQuad("Tint", 0.7f, 0, 1, 0.3f, 0, tint,
                [](auto& first, auto&) {
                  first.colors.multiply[1] = 0.99999f;
                  first.colors.screen[2] = 0.00001f;
                })};
  kw::rig3::DrawOrderGroup group;
  for (int a = 0; a < 4; ++a) group.objects.push_back({kw::rig3::DrawOrderObject::Type::ArtMesh, a, -1});
  model.groups = {group};
  ModelFolder m(model);
  Handle damaged(m.settings), whole(m.settings);
  ASSERT_NE(damaged.rig, nullptr) << damaged.message;
  kw_rig_set_damage_tracking(whole.rig, false);

  struct Frame {
    float fade, order, move, tint;
  };
  std::vector<Frame> frames(4, Frame{-1, -1, -1, -1});
  const auto ramp = [&](float Frame::*field, int steps) {
    for (int i = 1; i <= steps; ++i) {
      frames.push_back(frames.back());
      frames.back().*field = -1 + 2.0f * static_cast<float>(i) / static_cast<float>(steps);
    }
    for (int i = 0; i < 3; ++i) frames.push_back(frames.back());
  };
  ramp(&Frame::fade, 7);
  ramp(&Frame::order, 5);
  ramp(&Frame::move, 9);
  const std::size_t tinted = frames.size();
  for (int i = 0; i < 6; ++i) {
    frames.push_back(frames.back());
    frames.back().tint = i % 2 == 0 ? 1.0f : -1.0f;
  }

  std::vector<std::uint8_t> expected(64 * 64 * 4), actual(64 * 64 * 4), overlap;
  int still = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (KWRig* rig : {damaged.rig, whole.rig}) {
      kw_rig_set_idle_director(rig, true);
      kw_rig_clear_parameters(rig);
      kw_rig_set_parameter(rig, "ParamFade", frames[f].fade);
      kw_rig_set_parameter(rig, "ParamOrder", frames[f].order);
      kw_rig_set_parameter(rig, "ParamMove", frames[f].move);
      kw_rig_set_parameter(rig, "ParamTint", frames[f].tint);
      ASSERT_TRUE(kw_rig_frame_offscreen(rig, 64, 64, 1.0f / 60, 1));
    }
    ASSERT_TRUE(kw_rig_copy_rgba(whole.rig, expected.data(), expected.size()));
    ASSERT_TRUE(kw_rig_copy_rgba(damaged.rig, actual.data(), actual.size()));
    ASSERT_TRUE(expected == actual) << "frame " << f;
    std::int32_t x0, y0, x1, y1;
    kw_rig_damage_rect(damaged.rig, &x0, &y0, &x1, &y1);
    if (x0 >= x1 || y0 >= y1) ++still;
    if (f >= tinted) {
      EXPECT_TRUE(x0 >= x1 || y0 >= y1) << "frame " << f << " redrew a colour change of no byte " << x0 << " " << y0 << " " << x1 << " " << y1;
    }
    // Where the front quad and the back one overlap (in rows from the bottom).
    const std::size_t at = (static_cast<std::size_t>(20) * 64 + 24) * 4;
    if (f == 0 || f + 1 == frames.size()) overlap.insert(overlap.end(), actual.begin() + at, actual.begin() + at + 4);
  }
  // The draw order did change what shows, and holds redrew nothing.
  EXPECT_NE(std::vector<std::uint8_t>(overlap.begin(), overlap.begin() + 4),
            std::vector<std::uint8_t>(overlap.begin() + 4, overlap.end()));
  EXPECT_GE(still, 12);
}

// A prefetched texture stands in for its file only while the file is what
// was decoded: a texture rewritten in between is loaded afresh.
TEST(RigBridge, LoadTakesPrefetchedTexturesOnlyWhileTheirFilesAreUnchanged) {
  const auto blockColour = [](const std::string& settings) {
    Handle h(settings);
    std::vector<std::uint8_t> rgba(64 * 64 * 4);
    if (h.rig == nullptr || !kw_rig_frame_offscreen(h.rig, 64, 64, 0.016f, 1) ||
        !kw_rig_copy_rgba(h.rig, rgba.data(), rgba.size())) {
      return std::vector<int>{};
    }
    const std::uint8_t* p = &rgba[(5 * 64 + 5) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  {
    ModelFolder m;
    prefetchModelTextures(m.settings);
    EXPECT_EQ(blockColour(m.settings), (std::vector<int>{255, 0, 0, 255}));
    // Handed out once: the next load decodes for itself.
    const std::string path = (m.folder / "textures/red.png").string();
    EXPECT_FALSE(takePrefetchedTexture(path, kw::testing::readFile(path)));
    EXPECT_EQ(blockColour(m.settings), (std::vector<int>{255, 0, 0, 255}));
  }
  {
    ModelFolder m;
    prefetchModelTextures(m.settings);
    kw::testing::writeFile(m.folder / "textures/red.png", solidPng(0, 255, 0));
    EXPECT_EQ(blockColour(m.settings), (std::vector<int>{0, 255, 0, 255}));
  }
  {
    // A broken prefetch leaves the failure to the load.
    ModelFolder m;
    kw::testing::writeFile(m.folder / "textures/red.png", "GIF8");
    prefetchModelTextures(m.settings);
    Handle h(m.settings);
    EXPECT_EQ(h.rig, nullptr);
    EXPECT_EQ(h.message, "Invalid model texture");
  }
}

// Texture work waits on the shared worker pool; with every worker busy
// elsewhere, a load and a prefetch queued behind them still end: the thread
// that needs a texture decodes it when no worker has started it.
TEST(RigBridge, LoadEndsWhileEveryWorkerIsBusy) {
  kw::ThreadPoolExecutor& pool = kw::ThreadPoolExecutor::shared();
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned busy = 0;
    bool open = false;
  };
  const auto gate = std::make_shared<Gate>();
  for (unsigned i = 0; i < pool.threadCount(); ++i) {
    pool.post([gate] {
      std::unique_lock lock(gate->mutex);
      ++gate->busy;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->open; });
    });
  }
  {
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->busy == pool.threadCount(); });
  }
  ModelFolder prefetched;
  prefetchModelTextures(prefetched.settings);
  Handle first(prefetched.settings);
  Handle second(ModelFolder().settings);
  {
    const std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->changed.notify_all();
  EXPECT_NE(first.rig, nullptr) << first.message;
  EXPECT_NE(second.rig, nullptr) << second.message;
}

TEST(RigBridge, PresentsFramesTopRowFirstInBGRA) {
  ModelFolder m;
  struct Seen {
    int frames = 0, width = 0, height = 0, stride = 0;
    std::uint32_t topRight = 0;
  } seen;
  const KWRigPresentTarget target{&seen, [](void* context, const std::uint8_t* pixels, std::int32_t w,
                                            std::int32_t height, std::int32_t stride, KWRigRect) {
                                    Seen& s = *static_cast<Seen*>(context);
                                    ++s.frames;
                                    s.width = w;
                                    s.height = height;
                                    s.stride = stride;
                                    std::memcpy(&s.topRight, pixels + 8 * stride + 55 * 4, 4);
                                  }};
  Handle h(m.settings, &target);
  ASSERT_NE(h.rig, nullptr);
  ASSERT_TRUE(kw_rig_frame(h.rig, 64, 64, 0.016f, 1));
  EXPECT_EQ(seen.frames, 1);
  EXPECT_EQ(seen.width, 64);
  EXPECT_EQ(seen.stride, 256);
  EXPECT_EQ(seen.topRight, 0xFF0000FFu);  // opaque blue: B in the lowest byte
  ASSERT_TRUE(kw_rig_frame_offscreen(h.rig, 64, 64, 0.016f, 1));
  EXPECT_EQ(seen.frames, 1);
}

// A host that keeps the last frame and copies only the changed box of each
// one presented shows every frame whole: frames drawn off screen in between
// and a change of size count, and a frame like the one before changes
// nothing.
TEST(RigBridge, PresentsWhatChangedSinceTheFramePresentedBefore) {
  ModelFolder m;
  struct Mirror {
    std::vector<std::uint8_t> shown;
    int width = 0, height = 0, presents = 0, mismatches = 0;
    KWRigRect last{};
  } mirror;
  const KWRigPresentTarget target{
      &mirror, [](void* context, const std::uint8_t* pixels, std::int32_t w, std::int32_t h, std::int32_t stride,
                  KWRigRect changed) {
        Mirror& s = *static_cast<Mirror*>(context);
        if (w != s.width || h != s.height) s.shown.assign(static_cast<std::size_t>(w) * h * 4, 0x5a);
        s.width = w;
        s.height = h;
        s.last = changed;
        for (int y = changed.y0; y < changed.y1; ++y) {
          std::memcpy(&s.shown[(static_cast<std::size_t>(y) * w + changed.x0) * 4],
                      pixels + y * stride + changed.x0 * 4, static_cast<std::size_t>(changed.x1 - changed.x0) * 4);
        }
        for (int y = 0; y < h; ++y) {
          if (std::memcmp(&s.shown[static_cast<std::size_t>(y) * w * 4], pixels + y * stride, w * 4) != 0) {
            ++s.mismatches;
            break;
          }
        }
        ++s.presents;
      }};
  Handle h(m.settings, &target);
  ASSERT_NE(h.rig, nullptr);
  struct Step {
    int width;
    float scale;
    bool present;
  };
  const Step steps[] = {{64, 1, true},     {64, 1, true},    {64, 0.8f, false}, {64, 0.8f, true}, {64, 1, false},
                        {64, 0.7f, false}, {64, 0.7f, true}, {48, 0.7f, true},  {48, 0.7f, true}, {48, 1, true}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    const int before = mirror.presents;
    if (step.present) {
      ASSERT_TRUE(kw_rig_frame(h.rig, step.width, 64, 0, step.scale));
      ASSERT_EQ(mirror.presents, before + 1);
      EXPECT_EQ(mirror.mismatches, 0);
    } else {
      ASSERT_TRUE(kw_rig_frame_offscreen(h.rig, step.width, 64, 0, step.scale));
    }
  }
  // The same frame twice: nothing to copy.
  ASSERT_TRUE(kw_rig_frame(h.rig, 48, 64, 0, 1));
  EXPECT_EQ(mirror.last.x1 - mirror.last.x0, 0);
  EXPECT_EQ(mirror.mismatches, 0);
}

TEST(RigBridge, FitsTheModelIntoTheView) {
  ModelFolder m;
  Handle h(m.settings);
  ASSERT_NE(h.rig, nullptr);
  float w = 0, height = 0, x = 0;
  ASSERT_TRUE(kw_rig_model_size(h.rig, &w, &height, 64, 64, 1));
  EXPECT_FLOAT_EQ(w, 60.8f);
  EXPECT_FLOAT_EQ(height, 60.8f);
  ASSERT_TRUE(kw_rig_model_size(h.rig, &w, &height, 200, 64, 0.5f));
  EXPECT_FLOAT_EQ(w, 30.4f);
  EXPECT_FALSE(kw_rig_model_size(h.rig, &w, &height, 0, 64, 1));
  EXPECT_FALSE(kw_rig_controls_center_x(h.rig, &x, 64, -1, 1));
  // The lowest 8 % holds the block's bottom edge, x -1 .. 0.5.
  ASSERT_TRUE(kw_rig_controls_center_x(h.rig, &x, 64, 64, 1));
  EXPECT_FLOAT_EQ(x, -0.25f * 30.4f + 32);

  // Transparent drawables at the bottom do not count: the middle of the model.
  kw::rig3::Model model = asymmetricModel();
  model.artMeshes[0].keyforms[0].opacity = 0;
  ModelFolder hidden(model);
  Handle g(hidden.settings);
  ASSERT_NE(g.rig, nullptr);
  ASSERT_TRUE(kw_rig_controls_center_x(g.rig, &x, 64, 64, 1));
  EXPECT_FLOAT_EQ(x, 32);
}

TEST(RigBridge, ListsParametersAndForcesDebugOverrides) {
  ModelFolder m;
  Handle h(m.settings);
  ASSERT_NE(h.rig, nullptr);
  EXPECT_EQ(kw_rig_parameter_count(h.rig), 11);
  EXPECT_EQ(kw_rig_drawable_count(h.rig), 2);
  EXPECT_STREQ(kw_rig_parameter_id(h.rig, 0), "ParamAngleX");
  EXPECT_STREQ(kw_rig_parameter_id(h.rig, -1), "");
  EXPECT_STREQ(kw_rig_parameter_id(h.rig, 11), "");
  EXPECT_EQ(kw_rig_parameter_min(h.rig, 3), 0);
  EXPECT_EQ(kw_rig_parameter_max(h.rig, 0), 30);
  EXPECT_EQ(kw_rig_parameter_default(h.rig, 3), 1);
  EXPECT_EQ(kw_rig_parameter_default(h.rig, 99), 0);
  kw_rig_set_idle_director(h.rig, true);
  kw_rig_set_parameter(h.rig, "ParamAngleX", 5);
  kw_rig_debug_parameter(h.rig, "ParamAngleX", true, 12);
  ASSERT_TRUE(kw_rig_frame_offscreen(h.rig, 16, 16, 0.016f, 1));
  EXPECT_EQ(kw_rig_parameter(h.rig, "ParamAngleX"), 12);
  kw_rig_debug_parameter(h.rig, "ParamAngleX", false, 0);
  ASSERT_TRUE(kw_rig_frame_offscreen(h.rig, 16, 16, 0.016f, 1));
  EXPECT_EQ(kw_rig_parameter(h.rig, "ParamAngleX"), 5);
  EXPECT_EQ(kw_rig_parameter(h.rig, "NoSuchParameter"), 0);
}

TEST(RigBridge, NullHandlesDoNothing) {
  float value = 7;
  double reshapes[15] = {}, stickers[5] = {};
  std::uint8_t pixel[4] = {};
  kw_rig_set_parameter(nullptr, "ParamAngleX", 1);
  kw_rig_set_face_mesh_frame(nullptr, reshapes, stickers);
  kw_rig_set_limb_mesh_frame(nullptr, "wave", nullptr, 0);
  kw_rig_add_limb_parameter(nullptr, "Breath", false, 1);
  kw_rig_debug_parameter(nullptr, "ParamAngleX", true, 1);
  kw_rig_clear_parameters(nullptr);
  EXPECT_FALSE(kw_rig_frame(nullptr, 8, 8, 0, 1));
  EXPECT_FALSE(kw_rig_model_size(nullptr, &value, &value, 8, 8, 1));
  EXPECT_FALSE(kw_rig_set_face_mesh_rules(nullptr, "{}"));
  EXPECT_EQ(kw_rig_set_limb_mesh_rules(nullptr, "{}"), 0);
  EXPECT_EQ(kw_rig_alpha(nullptr, 0, 0), 0);
  EXPECT_FALSE(kw_rig_copy_rgba(nullptr, pixel, 4));
  EXPECT_EQ(kw_rig_alpha_readback_bytes(nullptr), 0u);
  EXPECT_EQ(kw_rig_parameter_count(nullptr), 0);
  EXPECT_EQ(kw_rig_parameter(nullptr, "ParamAngleX"), 0);
  EXPECT_STREQ(kw_rig_parameter_id(nullptr, 0), "");
  EXPECT_EQ(value, 7);
}

}  // namespace
