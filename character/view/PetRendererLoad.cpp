// Creation of the character view, the load of its resource files, and the
// geometry and status the application reads.
#include <cstring>
#include <system_error>

#include "character/behaviour/PetMeshRules.h"
#include "character/render/RigPrefetch.h"
#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"
#include "support/base/NativeError.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

// Resource files are read whole; none of ours comes near this.
constexpr std::size_t kResourceCap = std::size_t{64} << 20;

// The bytes of a resource file, or none with the reason in `error`.
std::optional<std::string> readResource(const std::filesystem::path& file, std::error_code& error) {
  return readCheckedFile(file, kResourceCap, error, HardLinks::accept);
}

// The bytes of a resource file; throws the reason, named after the file
// unless the caller's message names it already.
std::string readResourceOrThrow(const std::filesystem::path& file, bool nameFile) {
  std::error_code error;
  std::optional<std::string> bytes = readResource(file, error);
  if (!bytes && nameFile) throw std::system_error(error, "Cannot read " + file.string());
  if (!bytes) throw std::system_error(error);
  return std::move(*bytes);
}

float clampedModelScale(double scale) {
  // Below 2 (and so not NaN): at least 0.3. Anything else, NaN included: 2.
  return static_cast<float>(scale < 2 ? std::max(scale, 0.3) : 2.0);
}

// The presence table: "presence" when it is an object of objects, else
// empty.
std::map<std::string, JSONValue> presenceTable(const JSONValue& manifest) {
  std::map<std::string, JSONValue> table;
  const JSONValue* presence = manifest.find("presence");
  if (presence == nullptr || !presence->isObject()) return table;
  for (const auto& [name, pose] : presence->dictionary()) {
    if (!pose.isObject()) return {};
    table.emplace(name, pose);
  }
  return table;
}

// The model settings file of the character in a presentation folder.
std::string modelSettingsPath(const std::filesystem::path& resourcesURL) {
  return (resourcesURL / "models" / "tolvar" / "tolvar.rig.json").string();
}

void presentFrame(void* context, const std::uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                  KWRigRect changed) {
  static_cast<PetViewHost*>(context)->present(pixels, width, height, stride, changed);
}

}  // namespace

PetRenderer::PetRenderer(const NativeRect& frame, std::filesystem::path resourcesURL, double initialScale,
                         const PetRendererEnvironment& environment)
    : host_(*environment.host),
      executor_(*environment.executor),
      clock_(environment.clock != nullptr ? *environment.clock : environment.executor->clock()),
      bridge_(environment.bridge != nullptr ? *environment.bridge : PetRigBridge::native()),
      externalFrameTimer_(environment.externalFrameTimer),
      resourcesURL_(std::move(resourcesURL)) {
  KW_CHECK_SEQUENCE(sequence_);
  lastTime_ = clock_.uptimeSeconds();
  modelScale_ = clampedModelScale(initialScale);
  host_.setViewFrame(frame);
  presentTarget_ = {&host_, &presentFrame};
  loadResources();
}

PetRenderer::~PetRenderer() {
  // The application shuts the view down before it lets it go; a view let go
  // without that still stops drawing and frees its model.
  shutdown();
}

std::unique_ptr<PetRenderer> makePetRenderer(const NativeRect& frame, const std::filesystem::path& resourcesURL,
                                             double initialScale, const PetRendererEnvironment& environment) {
  return std::make_unique<PetRenderer>(frame, resourcesURL, initialScale, environment);
}

void prefetchPetModel(const std::filesystem::path& resourcesURL) {
  render::prefetchModelTextures(modelSettingsPath(resourcesURL));
}

void PetRenderer::loadResources() {
  stopTimer();
  if (renderer_ != nullptr) {
    bridge_.destroy(renderer_);
    renderer_ = nullptr;
  }
  rendererError_.reset();
  rendererErrorCode_.reset();

  // Rules, and the eye blend that only the view reads from them.
  const std::filesystem::path rulesFile = resourcesURL_ / "pet-body" / "pet-body.json";
  std::shared_ptr<PetBodyRules> rules;
  try {
    rules = PetBodyRules::loadData(readResourceOrThrow(rulesFile, false));
    const PetCursorEyeRules eye = PetCursorEyeRules::decode(parseJSON(readResourceOrThrow(rulesFile, false)));
    cursorEyeBlend_ = eye.eyeBlend;
  } catch (const std::exception& error) {
    loadRulesFailed(rulesFile, error);
    return;
  }
  recordBody(rules->bodyRulesEvent);
  idleDirector_ = std::make_unique<PetViewDirector>(rules, "cool-tsun", mood_, intensity_, std::nullopt);
  idleDirector_->frame(0, 0, PetInteractionInput{});
  updatePose();

  // The presence table; a missing or broken manifest is no failure.
  {
    std::error_code error;
    const std::optional<std::string> manifest =
        readResource(resourcesURL_ / "models" / "tolvar" / "model-manifest.json", error);
    if (manifest) {
      try {
        const JSONValue document = parseJSON(*manifest);
        if (document.isObject()) poses_ = presenceTable(document);
      } catch (const std::exception&) {
        // Not JSON: the table stays as it was.
      }
    }
  }

  // The model.
  const std::string modelPath = modelSettingsPath(resourcesURL_);
  const std::string shaderPath = (resourcesURL_ / "rig-shaders").string();
  char message[1024];
  std::memset(message, 0, sizeof message);
  renderer_ = bridge_.create(modelPath.c_str(), shaderPath.c_str(), &presentTarget_, message, sizeof message);
  if (renderer_ == nullptr) {
    message[sizeof message - 1] = '\0';
    rendererError_ = std::string(message);
    rendererErrorCode_ = "rig_model_load_failed";
    return;
  }

  // The limb and face meshes.
  try {
    PetLimbActions limbs(readResourceOrThrow(resourcesURL_ / "pet-body" / "pet-limbs.json", true));
    if (bridge_.setLimbMeshRules(renderer_, limbs.json().c_str()) == 0) throw NativeError("Invalid limb mesh rules");
    limbActions_.emplace(std::move(limbs));
    dragLimbs_.emplace(limbActions_->rules().drag);
    limbPlayback_ = {};
    const PetMeshRules meshRules{rules->reshapes, rules->meshStickers};
    if (!bridge_.setFaceMeshRules(renderer_, meshRules.json().c_str())) throw NativeError("Invalid face mesh rules");
  } catch (const std::exception& error) {
    rendererError_ = std::string("Cannot configure pet meshes: ") + error.what();
    rendererErrorCode_ = "rig_mesh_rules_invalid";
    bridge_.destroy(renderer_);
    renderer_ = nullptr;
    return;
  }

  bridge_.setIdleDirector(renderer_, true);
  bridge_.setFocusEyeRules(renderer_, cursorEyeBlend_, static_cast<float>(rules->engine.saccade),
                           static_cast<float>(rules->eyeDegrees));
  setMood(mood_, intensity_);
  currentParameters_ = targetParameters_;
  poseFrom_ = targetParameters_;
  poseElapsed_ = poseDuration_;
  startTimer();
}

void PetRenderer::loadRulesFailed(const std::filesystem::path& file, const std::exception& error) {
  std::error_code readError;
  const std::optional<std::string> bytes = readResource(file, readError);
  const bool readable = bytes.has_value();
  std::optional<std::string_view> data;
  if (bytes) data = *bytes;
  recordBody(NativePetBodyEvent::rules(data, "failed", std::nullopt, readable ? "rules_invalid" : "rules_unavailable"));
  rendererError_ = "Cannot load pet body rules at " + file.string() + ": " + error.what();
  rendererErrorCode_ = readable ? "rig_rules_invalid" : "rig_rules_unavailable";
}

PetPresentation* PetRenderer::view() { return host_.view(); }

std::string PetRenderer::rendererStatus() const {
  if (rendererError_) return *rendererError_;
  return renderer_ != nullptr ? "Rig Native Metal" : "loading";
}

NativeRect PetRenderer::modelFrame() const {
  const NativeRect bounds = host_.bounds();
  float width = 0, height = 0;
  if (renderer_ != nullptr && bridge_.modelSize(renderer_, &width, &height, static_cast<float>(bounds.width),
                                                static_cast<float>(bounds.height), modelScale_)) {
    return {bounds.midX() - width / 2.0, bounds.midY() - height / 2.0, width, height};
  }
  return bounds;
}

NativePoint PetRenderer::controlsAnchor() const {
  const NativeRect model = modelFrame();
  double x = model.midX();
  if (renderer_ != nullptr) {
    const NativeRect bounds = host_.bounds();
    float controls = 0;
    if (bridge_.controlsCenterX(renderer_, &controls, static_cast<float>(bounds.width),
                                static_cast<float>(bounds.height), modelScale_)) {
      x = controls;
    }
  }
  return {x, model.y};
}

void PetRenderer::setModelScale(double scale) { modelScale_ = clampedModelScale(scale); }

}  // namespace kw
