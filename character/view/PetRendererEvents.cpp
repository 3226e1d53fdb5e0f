// Body events: what the view and the director report, stamped, gathered in
// order and handed to the application's handler.
#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"

namespace kw {

namespace {

// While no handler is set, events wait; a handler that never comes must
// not make the list grow without end, so only the newest are kept.
constexpr std::size_t kMaximumPendingEvents = 1024;

void keepNewest(std::vector<NativePetBodyEvent>& events) {
  if (events.size() <= kMaximumPendingEvents) return;
  events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(kMaximumPendingEvents));
}

}  // namespace

std::string PetRenderer::personaContext() const {
  return idleDirector_ ? idleDirector_->personaShown() : std::string("cool-tsun");
}

std::string PetRenderer::moodContext() const {
  if (idleDirector_) return idleDirector_->bodyMood() + ":" + idleDirector_->intensity();
  return mood_ + ":" + intensity_;
}

std::optional<std::pair<std::string, std::string>> PetRenderer::bodyEventContext() const {
  if (!idleDirector_) return std::nullopt;
  return std::make_pair(personaContext(), moodContext());
}

void PetRenderer::recordBody(NativePetBodyEvent event) {
  if (event.event != "pet.rules") {
    event.mode = personaContext();
    event.stage = moodContext();
  }
  bodyEvents_.push_back(std::move(event));
  keepNewest(bodyEvents_);
}

void PetRenderer::setOnBodyEvent(BodyEventCallback callback) {
  KW_CHECK_SEQUENCE(sequence_);
  onBodyEvent_ = std::move(callback);
  flushBodyEvents();
}

void PetRenderer::flushBodyEvents() {
  const std::size_t first = bodyEvents_.size();
  if (idleDirector_) idleDirector_->takeBodyEvents(bodyEvents_);
  for (std::size_t i = first; i < bodyEvents_.size(); ++i) {
    NativePetBodyEvent& event = bodyEvents_[i];
    if (event.event != "pet.snapshot") continue;
    if (dragging_) {
      event.status = "dragging";
    } else if (userAway_) {
      event.status = "away";
    } else if (beatRunning("doze")) {
      event.status = "dozing";
    } else if (speechActive_) {
      event.status = "speaking";
    } else if (thinkingSince_) {
      event.status = "thinking";
    } else if (reactionPoseShowing() || !beats_.empty()) {
      event.status = "reaction";
    }
  }
  keepNewest(bodyEvents_);
  if (!onBodyEvent_) return;
  std::vector<NativePetBodyEvent> delivering;
  delivering.swap(bodyEvents_);
  // The handler may record again (a setter it calls); those wait for the
  // next flush, after the ones being delivered.
  const BodyEventCallback handler = onBodyEvent_;
  for (const NativePetBodyEvent& event : delivering) handler(event);
  if (bodyEvents_.empty()) {
    delivering.clear();
    bodyEvents_.swap(delivering);  // keeps the storage for the next frame
  }
}

}  // namespace kw
