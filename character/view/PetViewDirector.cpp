#include "character/view/PetViewDirector.h"

#include <string_view>

#include "character/behaviour/PetMeshRules.h"

namespace kw {

PetViewDirector::PetViewDirector(std::shared_ptr<PetBodyRules> rules, const std::string& persona,
                                 const std::string& mood, const std::string& intensity,
                                 std::optional<std::string> baseMood)
    : rules_(rules),
      director_(std::make_unique<PetIdleDirector>(std::move(rules), persona, mood, intensity, "native-idle",
                                                  std::vector<PetIdleDirector::Event>{}, -1, std::nullopt,
                                                  std::move(baseMood), nullptr)),
      output_(emptyOutput()) {}

PetViewDirector::~PetViewDirector() = default;

const PetBodyRules& PetViewDirector::rules() const noexcept { return *rules_; }

void PetViewDirector::setStill(bool still) { director_->still = still; }
void PetViewDirector::setMinimal(bool minimal) { director_->setMinimal(minimal); }
void PetViewDirector::setQuiet(bool quiet) { director_->quiet = quiet; }
void PetViewDirector::setSurroundings(std::optional<PetSurroundingsInput> input) {
  director_->surroundings = std::move(input);
}
const std::optional<PetSurroundingsInput>& PetViewDirector::surroundings() const noexcept {
  return director_->surroundings;
}
void PetViewDirector::setWeatherScore(std::optional<double> score) { director_->weatherScore = score; }
void PetViewDirector::setBodySpeechMood(std::optional<std::string> mood) {
  director_->bodySpeechMood = std::move(mood);
}

void PetViewDirector::frame(double t, double dt, const PetInteractionInput& input) {
  output_ = director_->frame(t, dt, input);
}

const std::string& PetViewDirector::persona() const { return director_->persona; }
const std::string& PetViewDirector::mood() const { return director_->mood; }
const std::string& PetViewDirector::intensity() const { return director_->intensity; }
const std::string& PetViewDirector::bodyMood() const { return director_->bodyMood; }
double PetViewDirector::time() const noexcept { return director_->time; }

std::string PetViewDirector::personaShown() const {
  const auto& transition = director_->transition;
  if (transition && director_->time - transition->at < rules_->personaTransition.switchAt) return transition->fromID;
  return director_->persona;
}

bool PetViewDirector::speechPlanPlaying() const {
  const double t = director_->time;
  for (const auto& plan : director_->speechPlans) {
    if (plan->startAt <= t && plan->release > t) return true;
  }
  return false;
}

bool PetViewDirector::plannedSpeechOwnsMouth() const noexcept { return director_->plannedSpeechOwnsMouth; }
bool PetViewDirector::cursorFollowing() const noexcept { return director_->cursorFocus.following; }
double PetViewDirector::cursorDuration() const noexcept { return director_->cursorFocus.duration; }
std::int64_t PetViewDirector::renderFPS() const noexcept { return director_->renderFPS; }

std::vector<std::string> PetViewDirector::runningReactions() const { return director_->reactionNames(); }

bool PetViewDirector::reactsTo(const std::string& name) const {
  return rules_->reactions.count(name) > 0 || rules_->actions.count(name) > 0;
}

void PetViewDirector::takeBodyEvents(std::vector<NativePetBodyEvent>& into) {
  auto& pending = director_->bodyEvents;
  for (auto& event : pending) into.push_back(std::move(event));
  pending.clear();  // keeps its storage for the next frame
}

JSONValue PetViewDirector::diagnostics() const { return director_->diagnostics(); }

void PetViewDirector::setMood(const std::string& mood, const std::string& intensity, bool logState) {
  director_->setMood(mood, intensity, logState);
}

void PetViewDirector::setPersona(const std::string& persona, double at) { director_->setPersona(persona, at); }

void PetViewDirector::react(const std::string& name, double at, double side) { director_->react(name, at, side); }

void PetViewDirector::cancelInteractions() { director_->cancelInteractions(); }

void PetViewDirector::cancelSpeech(double at) { director_->cancelSpeech(at); }

void PetViewDirector::planSpeech(std::vector<PetSpeechSegment> segments, double frameStep, double at, double audioDelay,
                                 std::optional<double> gap) {
  PetSpeechRequest request;
  request.frameStep = frameStep;
  request.startAt = at;
  request.audioDelay = audioDelay;
  request.segments = std::move(segments);
  request.gap = gap;
  director_->planSpeech(request);
}

PetIdleOutput PetViewDirector::emptyOutput() {
  PetIdleOutput out;
  out.reshapes = petZeroReshapes();
  out.meshStickers = petZeroMeshStickers();
  return out;
}

PetIdleOutput PetViewDirector::overrideOutput(const std::map<std::string, double>& parameters) {
  PetIdleOutput out = emptyOutput();
  for (const auto& [id, value] : parameters) {
    (id.starts_with("ParamBodyAngle") ? out.post : out.pre)[id] = value;
  }
  return out;
}

void PetViewDirector::idleParameters(const PetIdleOutput& output, bool facesLeft, PetParameterMap& into) {
  const PetIdleOutput mirrored = output.mapped(facesLeft);
  into.clear();
  for (const auto& [id, value] : mirrored.pre) into[id] = static_cast<float>(value);
  for (const auto& [id, value] : mirrored.post) into[id] = static_cast<float>(value);
  into.try_emplace("Param101", 0.0f);
}

std::vector<std::pair<std::string, double>> PetViewDirector::physicsInputs(const PetIdleOutput& output,
                                                                           bool facesLeft) {
  const PetIdleOutput mirrored = output.mapped(facesLeft);
  return {mirrored.physicsInput.begin(), mirrored.physicsInput.end()};
}

const std::map<std::string, double>& PetViewDirector::postAdd(const PetIdleOutput& output) { return output.postAdd; }

void PetViewDirector::faceMeshFrame(const PetIdleOutput& output, std::array<double, 15>& reshapes,
                                    std::array<double, 5>& stickers) {
  const auto& keys = petReshapeKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto it = output.reshapes.find(std::string(keys[i]));
    reshapes[i] = it == output.reshapes.end() ? 0.0 : it->second;
  }
  const auto& names = petMeshStickerNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto it = output.meshStickers.find(std::string(names[i]));
    stickers[i] = it == output.meshStickers.end() ? 0.0 : it->second;
  }
}

double PetViewDirector::mouthOpen(const PetIdleOutput& output) {
  auto it = output.pre.find("ParamMouthOpenY");
  return it == output.pre.end() ? 0.0 : it->second;
}

}  // namespace kw
