#include "tools/brannock/BrannockOnboardingSprites.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "support/json/JSON.h"
#include "tools/brannock/BrannockCharacter.h"

namespace kw::brannock {

namespace {

// The frame the pictures are drawn in: the whole body at the model's own
// scale, with room above for a raised arm.
constexpr int kDrawWidth = 680;
constexpr int kDrawHeight = 840;
constexpr double kDrawScale = 1.0;
// The transparent margin kept round the character in the written file.
constexpr int kMargin = 8;

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (bytes.empty() || !out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

render::RigImage fromRows(std::vector<std::uint8_t> rows, int width, int height) {
  render::RigImage image;
  image.width = width;
  image.height = height;
  image.rgba = std::move(rows);
  return image;
}

render::RigImage crop(const render::RigImage& image, const PixelBox& box) {
  render::RigImage out;
  out.width = box.width;
  out.height = box.height;
  out.rgba.assign(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height) * 4, 0);
  for (int y = 0; y < box.height; ++y) {
    const int sy = box.y + y;
    if (sy < 0 || sy >= image.height) continue;
    for (int x = 0; x < box.width; ++x) {
      const int sx = box.x + x;
      if (sx < 0 || sx >= image.width) continue;
      std::copy_n(
          &image.rgba[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(sx)) *
                      4],
          4,
          &out.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width) + static_cast<std::size_t>(x)) *
                    4]);
    }
  }
  return out;
}

// A raised or held right arm: the wave's arm operation with still values.
PetLimbPose rightArm(double shoulder, double elbow, double wrist) {
  PetLimbPose limbs;
  limbs.name = "wave";
  limbs.channels = {{"shoulderR", shoulder}, {"elbowR", elbow}, {"wristR", wrist}};
  return limbs;
}

}  // namespace

std::string onboardingSpriteName(std::string_view image) {
  return "brannock-onboard-" + std::string(image) + "-transparent.png";
}

std::string onboardingHeadName(std::string_view image) {
  return "brannock-onboard-" + std::string(image) + "-head.json";
}

PixelBox opaqueBox(const render::RigImage& image, int threshold) {
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::size_t at =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4 + 3;
      if (image.rgba[at] < threshold) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Pose onboardingPose(const Stage& stage, std::string_view image) {
  Pose p;
  if (image == "arrive") {
    // Just come in: waving hello, head tipped towards the raised hand.
    p = stage.mood("excited");
    p.limbs = rightArm(-85, -75, 20);
    p.parameters["ParamAngleZ"] = 8;
    p.parameters["ParamAngleX"] = 6;
    p.post["ParamBodyAngleZ1"] = 3;
  } else if (image == "steam-pass") {
    // Holding a hand out for the pass, watching it.
    p = stage.mood("curious");
    p.limbs = rightArm(-75, 10, -20);
    p.parameters["ParamAngleX"] = 12;
    p.parameters["ParamAngleY"] = -6;
    p.parameters["ParamEyeBallX"] = 0.5;
    p.parameters["ParamEyeBallY"] = -0.3;
  } else if (image == "connected-ready") {
    // On its toes and pleased: the way is open.
    p = stage.mood("proud");
    p.limbs = stage.actionPeak("tiptoe").limbs;
    p.parameters["ParamAngleY"] = 8;
    p.parameters["ParamMouthForm"] = 0.6;
  } else if (image == "nod-ok") {
    // A nod, eyes smiling: yes, tell me.
    p = stage.mood("warm");
    p.parameters["ParamAngleY"] = -18;
    p.parameters["ParamAngleZ"] = -4;
    p.parameters["ParamMouthForm"] = 0.8;
    p.reshapes["smileEyes"] = 0.8;
  } else if (image == "organize-notes") {
    // Looking down at the notes in its hand, sorting them out.
    p = stage.mood("thoughtful");
    p.limbs = rightArm(-30, -80, 25);
    p.parameters["ParamAngleY"] = -14;
    p.parameters["ParamAngleX"] = 10;
    p.parameters["ParamAngleZ"] = 5;
    p.parameters["ParamEyeBallX"] = 0.4;
    p.parameters["ParamEyeBallY"] = -0.9;
  } else if (image == "settings-wait") {
    // Patient, head aside, looking off to where the settings open.
    p = stage.mood("observing");
    p.parameters["ParamAngleX"] = -16;
    p.parameters["ParamAngleZ"] = -9;
    p.parameters["ParamEyeBallX"] = -0.8;
    p.parameters["ParamEyeBallY"] = 0.2;
    p.stickers["dots"] = 1;
  } else if (image == "settled") {
    // Moved in: sunk down comfortably, content.
    p = stage.mood("content");
    p.limbs = stage.actionPeak("sink").limbs;
    p.parameters["ParamAngleZ"] = 6;
    p.parameters["ParamMouthForm"] = 0.7;
    p.parameters["Param93"] = 0.4;
    p.reshapes["smileEyes"] = 0.9;
  } else {
    throw std::runtime_error("no onboarding picture " + std::string(image));
  }
  return p;
}

std::filesystem::path writeHeadOnlyPresentation(const std::string& presentation, const std::filesystem::path& scratch) {
  GeneratedCharacter character = buildBrannock();
  rig3::Model& model = character.model;
  int headRotation = -1;
  for (std::size_t d = 0; d < model.deformers.size(); ++d) {
    if (model.deformers[d].id == "HeadRotation") headRotation = static_cast<int>(d);
  }
  if (headRotation < 0) throw std::runtime_error("the model has no head rotation");
  auto underHead = [&](int deformer) {
    for (int guard = 0; deformer >= 0 && guard < 64; ++guard) {
      if (deformer == headRotation) return true;
      deformer = model.deformers[static_cast<std::size_t>(deformer)].parentDeformer;
    }
    return false;
  };
  // The head is what turns with it: face, hair and ears. The sticker card
  // (the second texture) floats beside the head and is not part of it.
  for (rig3::ArtMesh& mesh : model.artMeshes) {
    mesh.enabled = underHead(mesh.parentDeformer) && mesh.texture == 0;
  }
  const std::filesystem::path root = scratch / "head-only";
  writeBrannock(character, (root / "models/tolvar").string());
  std::filesystem::create_directories(root / "pet-body");
  for (const char* rules : {"pet-body.json", "pet-limbs.json"}) {
    writeFile(root / "pet-body" / rules, readFile(std::filesystem::path(presentation) / "pet-body" / rules));
  }
  return root;
}

OnboardingSprites::OnboardingSprites(const std::string& presentation, const std::filesystem::path& scratch)
    : whole_(presentation), headOnly_(writeHeadOnlyPresentation(presentation, scratch).string()) {}

OnboardingSprite OnboardingSprites::draw(std::string_view image) {
  const Pose pose = onboardingPose(whole_, image);
  const render::RigImage whole =
      fromRows(whole_.draw(pose, kDrawWidth, kDrawHeight, kDrawScale), kDrawWidth, kDrawHeight);
  const render::RigImage head =
      fromRows(headOnly_.draw(pose, kDrawWidth, kDrawHeight, kDrawScale), kDrawWidth, kDrawHeight);
  const PixelBox body = opaqueBox(whole, 1);
  const PixelBox headBox = opaqueBox(head, 9);
  if (body.empty() || headBox.empty()) throw std::runtime_error("nothing drawn for " + std::string(image));
  // The frame must hold the character whole: a picture cut at its edge
  // would trim differently from what was meant.
  if (body.x == 0 || body.y == 0 || body.x + body.width == kDrawWidth || body.y + body.height == kDrawHeight) {
    throw std::runtime_error("the character leaves the frame in " + std::string(image));
  }
  const PixelBox kept{body.x - kMargin, body.y - kMargin, body.width + 2 * kMargin, body.height + 2 * kMargin};
  OnboardingSprite sprite;
  sprite.image = crop(whole, kept);
  sprite.head = {headBox.x - kept.x, headBox.y - kept.y, headBox.width, headBox.height};
  return sprite;
}

void OnboardingSprites::write(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (std::string_view image : kOnboardingImages) {
    const OnboardingSprite sprite = draw(image);
    writeFile(folder / onboardingSpriteName(image),
              render::encodePng(sprite.image.rgba.data(), sprite.image.width, sprite.image.height, true));
    const JSONValue box = JSONValue::object(
        {{"x", sprite.head.x}, {"y", sprite.head.y}, {"width", sprite.head.width}, {"height", sprite.head.height}});
    writeFile(folder / onboardingHeadName(image),
              writeJSON(JSONValue::object({{"image", onboardingSpriteName(image)}, {"head", box}})) + "\n");
  }
}

}  // namespace kw::brannock
