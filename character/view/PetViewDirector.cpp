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
                                                  std::move(baseMood),
                                                  [this](const PetIdleDirector::ActionEvent& action) {
                                                    started_.push_back(action);
                                                  })),
      empty_(director_->outputNames()),
      mapped_(director_->outputNames()) {
  // A frame starts a few actions at most; the list keeps its storage.
  started_.reserve(16);
  const PetOutputNames& names = director_->outputNames();
  const auto& keys = petReshapeKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) reshapeSlots_[i] = names.reshapes->find(keys[i]);
  const auto& stickers = petMeshStickerNames();
  for (std::size_t i = 0; i < stickers.size(); ++i) stickerSlots_[i] = names.meshStickers->find(stickers[i]);
}

PetViewDirector::~PetViewDirector() = default;

const PetBodyRules& PetViewDirector::rules() const noexcept { return *rules_; }

void PetViewDirector::setStill(bool still) { director_->setStill(still); }
void PetViewDirector::setMinimal(bool minimal) { director_->setMinimal(minimal); }
void PetViewDirector::setQuiet(bool quiet) { director_->setQuiet(quiet); }
void PetViewDirector::setSurroundings(std::optional<PetSurroundingsInput> input) {
  director_->setSurroundings(std::move(input));
}
const std::optional<PetSurroundingsInput>& PetViewDirector::surroundings() const noexcept {
  return director_->controls().surroundings;
}
void PetViewDirector::setWeatherScore(std::optional<double> score) { director_->setWeatherScore(score); }
void PetViewDirector::setBodySpeechMood(std::optional<std::string> mood) {
  director_->setBodySpeechMood(std::move(mood));
}

void PetViewDirector::frame(double t, double dt, const PetInteractionInput& input) {
  output_ = &director_->frame(t, dt, input);
}

const std::string& PetViewDirector::persona() const { return director_->persona(); }
const std::string& PetViewDirector::mood() const { return director_->moodName(); }
const std::string& PetViewDirector::intensity() const { return director_->intensity(); }
const std::string& PetViewDirector::bodyMood() const { return director_->personaAndMood().bodyMood; }
double PetViewDirector::time() const noexcept { return director_->time(); }

std::string PetViewDirector::personaShown() const { return director_->effectivePersona(); }

bool PetViewDirector::speechPlanPlaying() const {
  const double t = director_->time();
  for (const auto& plan : director_->speech().plans) {
    if (plan->startAt <= t && plan->release > t) return true;
  }
  return false;
}

bool PetViewDirector::plannedSpeechOwnsMouth() const noexcept { return director_->plannedSpeechOwnsMouth(); }
bool PetViewDirector::cursorFollowing() const noexcept { return director_->cursorFocus().following; }
double PetViewDirector::cursorDuration() const noexcept { return director_->cursorFocus().duration; }
std::int64_t PetViewDirector::renderFPS() const noexcept { return director_->renderFPS(); }

std::vector<std::string> PetViewDirector::runningReactions() const { return director_->reactionNames(); }

bool PetViewDirector::reactsTo(const std::string& name) const {
  return rules_->reactions.count(name) > 0 || rules_->actions.count(name) > 0;
}

void PetViewDirector::takeBodyEvents(std::vector<NativePetBodyEvent>& into) {
  if (!director_->hasBodyEvents()) return;
  for (auto& event : director_->takeBodyEvents()) into.push_back(std::move(event));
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

const PetIdleOutput& PetViewDirector::mapped(bool facesLeft) const {
  output_->mapInto(facesLeft, mapped_);
  return mapped_;
}

void PetViewDirector::idleParameters(const PetIdleOutput& mirrored, PetParameterMap& into) {
  into.clear();
  auto put = [&](const std::string& id, double value) { into[id] = static_cast<float>(value); };
  forEachByName(mirrored.pre, put);
  forEachByName(mirrored.post, put);
  into.try_emplace("Param101", 0.0f);
}

void PetViewDirector::idleParameters(bool facesLeft, PetParameterMap& into) const {
  idleParameters(mapped(facesLeft), into);
}

void PetViewDirector::overrideParameters(const std::map<std::string, double>& parameters, bool facesLeft,
                                         PetParameterMap& into) {
  // The mirroring reads the pose parameters by their fixed slots, so the
  // table begins with them as the director's does.
  auto names = std::make_shared<PetSlotNames>(PetPoseParameter::names());
  for (const auto& entry : parameters) names->intern(entry.first);
  const auto none = std::make_shared<const PetSlotNames>();
  PetIdleOutput output(PetOutputNames{names, none, none});
  for (const auto& [id, value] : parameters) {
    (id.starts_with("ParamBodyAngle") ? output.post : output.pre).set(id, value);
  }
  idleParameters(output.mapped(facesLeft), into);
}

void PetViewDirector::restParameters(PetParameterMap& into) {
  into.clear();
  into.emplace("Param101", 0.0f);
}

void PetViewDirector::faceMeshFrame(std::array<double, 15>& reshapes, std::array<double, 5>& stickers) const {
  for (std::size_t i = 0; i < reshapes.size(); ++i) {
    reshapes[i] = reshapeSlots_[i] ? output_->reshapes.valueOr(*reshapeSlots_[i], 0.0) : 0.0;
  }
  for (std::size_t i = 0; i < stickers.size(); ++i) {
    stickers[i] = stickerSlots_[i] ? output_->meshStickers.valueOr(*stickerSlots_[i], 0.0) : 0.0;
  }
}

double PetViewDirector::mouthOpen() const noexcept { return output_->pre.valueOr(PetPoseParameter::mouthOpenY, 0.0); }

}  // namespace kw
