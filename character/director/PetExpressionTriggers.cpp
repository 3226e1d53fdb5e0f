#include "character/director/PetExpressionTriggers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "character/behaviour/PetBodyRules.h"
#include "character/director/PetCompiledSpeech.h"
#include "support/text/Regex.h"

namespace kw {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool isTrue(const std::optional<bool>& flag) { return flag.value_or(false); }

// Collects the events of one frame and applies the emission rules.
class Emitter {
 public:
  Emitter(const PetBodyRules& rules, PetExpressionTriggers& state, double t, const std::string& persona,
          std::vector<PetExpressionTriggers::Event>& events)
      : rules_(rules), state_(state), t_(t), persona_(persona), events_(events) {}

  // A touch trigger whose action the document lacks plays nothing.
  void touch(const std::string& key) {
    const auto& actions = rules_.expressionRules.touch.actions;
    auto it = actions.find(key);
    if (it == actions.end()) return;
    events_.push_back({it->second, PetActionReason::expressionTouch, false});
    state_.lastContact = t_;
  }

  // `key` is a literal: the event keeps it.
  void personaTouch(std::string_view key) {
    if (persona_ == rules_.expressionRules.touch.heldPersona) {
      touch(std::string(key));
      return;
    }
    events_.push_back({key, PetActionReason::expressionTouch, true});
    state_.lastContact = t_;
  }

  void surroundings(PetExpressionTriggers::Surrounding trigger, double interval, PetExpressionTriggers::Flags flags) {
    if (flags.resting || flags.speaking || flags.still) return;
    for (const auto& event : events_) {
      if (event.reason == PetActionReason::expressionTouch) return;
    }
    std::optional<double>& last = state_.last[static_cast<std::size_t>(trigger)];
    if (last && t_ - *last < interval) return;
    const auto& actions = rules_.expressionRules.surroundings.actions;
    auto it = actions.find(std::string(PetExpressionTriggers::surroundingName(trigger)));
    if (it == actions.end()) return;
    last = t_;
    events_.push_back({it->second, PetActionReason::expressionSurroundings, false});
  }

  bool hasName(const std::string& name) const {
    for (const auto& event : events_) {
      if (event.name == name) return true;
    }
    return false;
  }

 private:
  const PetBodyRules& rules_;
  PetExpressionTriggers& state_;
  double t_;
  const std::string& persona_;
  std::vector<PetExpressionTriggers::Event>& events_;
};

}  // namespace

std::vector<PetExpressionTriggers::Event> PetExpressionTriggers::frame(
    const PetBodyRules& rules, double t, const std::string& persona, const std::string& mood,
    const PetInteractionInput& input, const std::optional<PetSurroundingsInput>& surroundingsInput, Flags flags) {
  std::vector<Event> events;
  frame(rules, t, persona, mood, input, surroundingsInput, flags, events);
  return events;
}

void PetExpressionTriggers::frame(const PetBodyRules& rules, double t, const std::string& persona,
                                  const std::string& mood, const PetInteractionInput& input,
                                  const std::optional<PetSurroundingsInput>& surroundingsInput, Flags flags,
                                  std::vector<Event>& events) {
  const auto& expression = rules.expressionRules;
  const auto& touchRules = expression.touch;
  const auto& around = expression.surroundings;
  events.clear();
  Emitter emit(rules, *this, t, persona, events);

  if (!started) {
    started = t;
    lastContact = std::max(lastContact, t);
  }

  const bool surroundingsTapped = surroundingsInput && isTrue(surroundingsInput->tapped);
  const bool tapped = isTrue(input.tapped) || (surroundingsTapped && !wasTapped);
  wasTapped = surroundingsTapped;

  if ((tapped || (surroundingsInput && surroundingsInput->typing)) && question && t >= question->end) {
    question->done = true;
  }
  if (flags.speaking) lastContact = t;

  if (tapped) {
    lastContact = t;
    std::erase_if(taps, [&](double e) { return !(t - e <= touchRules.tapWindow); });
    taps.push_back(t);
    tapCount += 1;
    const bool dozing = (surroundingsInput && surroundingsInput->dozing) || isTrue(input.dozing);
    if (static_cast<std::int64_t>(taps.size()) >= touchRules.tapCount) {
      emit.touch("rapid");
      rapidAt = t;
    } else if (dozing) {
      emit.personaTouch("wake");
    } else if (std::find(expression.pricklyMoods.begin(), expression.pricklyMoods.end(), mood) !=
               expression.pricklyMoods.end()) {
      emit.touch("prickly");
    } else if (touchRules.winkEvery >= 1 && tapCount % touchRules.winkEvery == 0) {
      emit.touch("wink");
    } else {
      emit.personaTouch("tap");
    }
  }

  if (rapidAt && t - *rapidAt >= touchRules.afterTaps) {
    if (contains(expression.laughMoods, mood) && !flags.speaking) emit.touch("after");
    rapidAt.reset();
  }

  if (input.headpat) {
    if (*input.headpat) {
      if (!headpatAt) {
        headpatAt = t;
        longHeadpat = false;
        emit.personaTouch("headpat");
      }
    } else {
      headpatAt.reset();
    }
  }
  if (headpatAt && !longHeadpat && t - *headpatAt > touchRules.headpatLong) {
    emit.touch("longHeadpat");
    longHeadpat = true;
  }

  const bool carried = input.carry && input.carry->active;
  if (carried) {
    if (!heldAt) {
      heldAt = t;
      held = false;
    }
    if (!held && t - *heldAt > touchRules.heldAfter) {
      emit.touch(persona == touchRules.heldPersona ? "held" : "otherHeld");
      held = true;
    }
  } else if (heldAt) {
    emit.touch("release");
    heldAt.reset();
  }

  if (isTrue(input.putDown)) {
    auto release = touchRules.actions.find("release");
    if (release == touchRules.actions.end() || !emit.hasName(release->second)) emit.touch("release");
  }
  if (isTrue(input.doubleClicked)) emit.touch("double");
  if (isTrue(input.draggedFast)) emit.touch("fast");

  if (surroundingsInput) {
    const PetSurroundingsInput& now = *surroundingsInput;
    if (now.returnedAfterSeconds) {
      const bool changed =
          !previous || !previous->returnedAfterSeconds || *previous->returnedAfterSeconds != *now.returnedAfterSeconds;
      if (changed && *now.returnedAfterSeconds > around.away) emit.surroundings(Surrounding::returned, 0, flags);
    }
    bool typingNow = false;
    if (now.typing) {
      if (!wasTyping) typingAt = t;
      stoppedAt.reset();
      typingNow = true;
    } else {
      if (wasTyping) {
        stoppedAt = t;
        typingAt.reset();
      }
      if (stoppedAt && t - *stoppedAt >= around.pause) {
        emit.surroundings(Surrounding::pause, around.pauseInterval, flags);
        stoppedAt.reset();
      }
    }
    if (typingAt && t - *typingAt > around.typing) emit.surroundings(Surrounding::typing, around.typingInterval, flags);
    if (previous && previous->workPoint && now.workPoint && !(*previous->workPoint == *now.workPoint)) {
      emit.surroundings(Surrounding::window, around.windowInterval, flags);
    }
    if (around.nightStart <= now.hour && now.hour < around.nightEnd && !now.dozing) {
      emit.surroundings(Surrounding::night, around.nightInterval, flags);
    }
    const bool cursorBefore = previous && isTrue(previous->cursorPassedQuickly);
    if (isTrue(now.cursorPassedQuickly) && !cursorBefore)
      emit.surroundings(Surrounding::cursor, around.cursorInterval, flags);
    const bool starBefore = previous && isTrue(previous->starEvent);
    if (isTrue(now.starEvent) && !starBefore) emit.surroundings(Surrounding::star, 0, flags);
    if (now.idleSeconds < rules.idle.after && t - lastContact >= around.neglected) {
      emit.surroundings(Surrounding::neglected, around.neglectedInterval, flags);
    }
    previous = now;
    wasTyping = typingNow;
  }

  if (question && !question->done && t - question->end >= around.questionWait && !flags.speaking) {
    emit.surroundings(Surrounding::question, 0, flags);
    question->done = true;
  }

  if (flags.speaking || flags.still) events.clear();
}

std::string_view PetExpressionTriggers::surroundingName(Surrounding trigger) noexcept {
  static constexpr std::array<std::string_view, surroundingCount> names{
      "returned", "pause", "typing", "window", "night", "cursor", "star", "neglected", "question"};
  return names[static_cast<std::size_t>(trigger)];
}

bool PetExpressionTriggers::endsInQuestion(const std::string& text) {
  static const kw::text::Regex pattern("[?？][\\s\"'”」』]*$");
  return pattern.find(std::string_view(text));
}

void PetExpressionTriggers::recordReply(const std::vector<const PetCompiledSpeech*>& plans) {
  const PetCompiledSpeech* spoken = nullptr;
  for (const PetCompiledSpeech* plan : plans) {
    if (!plan->aside()) spoken = plan;
  }
  if (!spoken) {
    question.reset();
    return;
  }
  lastContact = spoken->end;
  if (endsInQuestion(spoken->segment.text)) {
    question = Question{spoken->end, false};
  } else {
    question.reset();
  }
}

}  // namespace kw
