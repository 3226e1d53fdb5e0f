#include "character/layers/PetBodySurroundings.h"

#include <algorithm>

#include "character/behaviour/PetBodyRandom.h"
#include "character/behaviour/PetMeshRules.h"

namespace kw {

namespace {

bool isMeshSticker(const std::string& name) {
  const auto& names = petMeshStickerNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

PetBodySurroundings::PetBodySurroundings(std::string_view seed) : randomState_(PetBodyRandom::seedHash(seed)) {
  // Room for the events of a busy frame, so that recording them allocates
  // nothing.
  bodyEvents_.reserve(32);
}

void PetBodySurroundings::enterNames(const PetBodyRules& rules) {
  if (named_ == &rules) return;
  named_ = &rules;
  for (const auto& [mood, sticker] : rules.restStickers.moods) names_(sticker);
}

double PetBodySurroundings::draw(const std::vector<double>& range) noexcept {
  // The loader guarantees two numbers in every range drawn from.
  const double r = PetBodyRandom::step(randomState_);
  return range[0] + r * (range[1] - range[0]);
}

void PetBodySurroundings::emitSurroundings(const char* status) {
  bodyEvents_.push_back(PetLayerEvent("pet.surroundings", "info").withStatus(status));
}

PetSurroundingsOutput PetBodySurroundings::frame(const PetBodyRules& rules, double t, const std::string& persona,
                                                 const std::string& mood, const std::string& intensity,
                                                 const PetSurroundingsInput& input, bool busy) {
  PetSurroundingsOutput out(rules.slots.parameters, rules.slots.meshStickers);
  frame(rules, t, persona, mood, intensity, input, busy, out);
  return out;
}

void PetBodySurroundings::frame(const PetBodyRules& rules, double t, const std::string& persona,
                                const std::string& mood, const std::string& intensity,
                                const PetSurroundingsInput& input, bool busy, PetSurroundingsOutput& out) {
  out.reset();

  const bool idle = input.idleSeconds >= rules.idle.after;
  const bool typingNow = input.typing && (!idle || input.dozing);
  const bool idleNow = idle && !input.dozing;
  if (typingNow != derivedTyping_) {
    derivedTyping_ = typingNow;
    emitSurroundings(typingNow ? "typing" : "typing_stopped");
  }
  if (idleNow != derivedIdle_) {
    derivedIdle_ = idleNow;
    // The word stays "idle_30s" whatever "after" says: readers of the log
    // match on it.
    emitSurroundings(idleNow ? "idle_30s" : "idle_reset");
  }

  const PetNightRules& night = rules.night;
  DayPeriod period = DayPeriod::day;
  if (input.hour >= night.lateStart || input.hour < night.lateEnd) {
    period = DayPeriod::night;
  } else if (night.eveningStart <= input.hour && input.hour < night.eveningEnd) {
    period = DayPeriod::evening;
  }
  if (period != dayPeriod_) {
    dayPeriod_ = period;
    emitSurroundings(period == DayPeriod::day ? "day" : period == DayPeriod::night ? "night" : "evening");
  }

  if (input.workPoint.has_value() != hasWorkPoint_) {
    hasWorkPoint_ = input.workPoint.has_value();
    emitSurroundings(hasWorkPoint_ ? "work_point" : "work_point_lost");
  }

  if (!nextSting_) nextSting_ = t + draw(rules.sting.interval);

  out.cursor = cursor_.step(rules, t, persona, input, randomState_, bodyEvents_);
  if (out.cursor.caught) out.events.push_back(rules.cursor.caughtAction);

  const bool near = input.cursorNear;
  const bool tapped = input.tapped.value_or(false);
  const bool nearEdge = near && !wasNear_;
  const bool tapEdge = tapped && !wasTapped_;
  if (nearEdge || tapEdge) {
    const bool due = t >= *nextSting_;
    if (due) {
      out.events.push_back(rules.sting.reaction);
      nextSting_ = t + draw(rules.sting.interval);
    }
    const char* status = due ? "shown" : "cooldown";
    if (nearEdge) bodyEvents_.push_back(PetLayerEvent("pet.sting", "info").withStatus(status).withReason("cursor"));
    if (tapEdge) bodyEvents_.push_back(PetLayerEvent("pet.sting", "info").withStatus(status).withReason("tap"));
  }
  wasTapped_ = tapped;
  wasNear_ = near;

  const PetReminderRules& reminder = rules.reminder;
  if (input.idleSeconds > reminder.break_) {
    workSince_.reset();
    workDone_ = false;
  } else if (!workSince_) {
    workSince_ = t;
  }

  const bool reminderPersona = persona == reminder.persona;
  const bool warm = reminderPersona && contains(rules.warmMoods, mood);
  if (warm ? warmMood_ != mood : !warmMood_.empty()) {
    if (warm) {
      warmMood_ = mood;
      nextReminder_ = t + draw(reminder.interval);
    } else {
      warmMood_.clear();
      nextReminder_.reset();
    }
  }

  const bool quiet = busy || input.blocked.value_or(false) || input.dozing || !out.events.empty();
  if (reminderPersona && !quiet) {
    const bool warmDue = !warmMood_.empty() && nextReminder_ && t >= *nextReminder_;
    const bool longDue = !workDone_ && workSince_ && t - *workSince_ >= reminder.work;
    if (warmDue || longDue) {
      out.events.push_back(reminder.reaction);
      bodyEvents_.push_back(
          PetLayerEvent("pet.reminder", "info").withReason(warmDue ? "warm_random" : "long_input"));
      if (!warmMood_.empty()) nextReminder_ = t + draw(reminder.interval);
      if (longDue) workDone_ = true;
    }
  }

  restStickers(rules, t, mood, intensity, quiet || !out.events.empty(), out.stickers, out.meshStickers);
}

PetRestStickers PetBodySurroundings::restStickers(const PetBodyRules& rules, double t, const std::string& mood,
                                                  const std::string& intensity, bool busy) {
  PetRestStickers result{PetSlotValues(rules.slots.parameters), PetSlotValues(rules.slots.meshStickers)};
  restStickers(rules, t, mood, intensity, busy, result.stickers, result.meshStickers);
  return result;
}

void PetBodySurroundings::restStickers(const PetBodyRules& rules, double t, const std::string& mood,
                                       const std::string& intensity, bool busy, PetSlotValues& stickers,
                                       PetSlotValues& meshStickers) {
  const PetRestStickerRules& rest = rules.restStickers;
  enterNames(rules);
  // Only a change of mood looks the mood up; the sticker of a keyed mood is
  // resolved to its slot then.
  if (stickerMood_.empty() || stickerMood_ != mood) {
    auto entry = rest.moods.find(mood);
    const bool keyed = entry != rest.moods.end();
    if (keyed ? stickerMood_ != mood : !stickerMood_.empty()) {
      if (keyed) {
        stickerMood_ = mood;
        sticker_ = restSticker(rules, entry->second);
        nextSticker_ = t + draw(rest.interval);
      } else {
        stickerMood_.clear();
        nextSticker_.reset();
      }
      stickerAt_.reset();  // a sticker of the old mood disappears at once
    }
  }

  if (nextSticker_ && t >= *nextSticker_ && !busy) {
    stickerAt_ = t;
    nextSticker_ = t + draw(rest.interval);
    bodyEvents_.push_back(PetLayerEvent("pet.sticker", "info", sticker_.name).withDuration(rest.duration * 1000));
  }

  meshStickers.clear();
  for (PetSlot slot = 0; slot < petMeshStickerNames().size(); ++slot) meshStickers.set(slot, 0);
  if (stickerAt_ && !busy) {
    const double e = t - *stickerAt_;
    if (rest.duration > e) {
      // The sticker's time keeps running through busy frames; they only
      // hide it.
      (sticker_.mesh ? meshStickers : stickers).set(sticker_.slot, 1);
      if (sticker_.star) {
        const double ratio = e / rest.railTime;
        stickers.set(sticker_.rail, std::min(rest.railMax * ratio * ratio, rest.railMax));
      }
    }
  }
}

PetBodySurroundings::RestSticker PetBodySurroundings::restSticker(const PetBodyRules& rules, const std::string& name) {
  // The loader interns every rest sticker into the table it belongs to.
  RestSticker sticker;
  sticker.name = names_(name);
  sticker.mesh = isMeshSticker(name);
  sticker.slot = *(sticker.mesh ? rules.slots.meshStickers : rules.slots.parameters)->find(name);
  sticker.star = name == rules.restStickers.star;
  sticker.rail = *rules.slots.parameters->find(rules.restStickers.rail);
  return sticker;
}

std::vector<NativePetBodyEvent> PetBodySurroundings::drainBodyEvents() {
  std::vector<NativePetBodyEvent> events;
  events.reserve(bodyEvents_.size());
  for (const PetLayerEvent& event : bodyEvents_) events.push_back(event.toEvent());
  bodyEvents_.clear();
  return events;
}

}  // namespace kw
