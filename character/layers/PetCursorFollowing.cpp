#include "character/layers/PetCursorFollowing.h"

#include <algorithm>

#include "character/behaviour/PetBodyRandom.h"

namespace kw {

namespace {

// A persona's near-following duration. The loader refuses a document that
// lacks one for any of its personas; a name it does not know blends as
// widely as a pointer in range.
double durationFor(const PetCursorRules& rules, const std::string& persona) {
  auto it = rules.duration.find(persona);
  return it == rules.duration.end() ? rules.wideBlend : it->second;
}

void emit(std::vector<PetLayerEvent>& events, const char* status, std::optional<double> durationMs = std::nullopt) {
  events.push_back(PetLayerEvent("pet.cursor", "info").withStatus(status).withDuration(durationMs));
}

}  // namespace

PetCursorResponse PetCursorFollowing::step(const PetBodyRules& rules, double t, const std::string& persona,
                                           const PetSurroundingsInput& input, std::uint32_t& randomState,
                                           std::vector<PetLayerEvent>& events) {
  const PetCursorRules& cursor = rules.cursor;
  const PetCursorState& S = cursor_;
  const bool active = input.followMouse && !input.dozing && !input.blocked.value_or(false);

  PetCursorState next;
  PetCursorResponse response;
  if (!active) {
    next.near = false;
    next.blockedUntil = S.blockedUntil;
    next.persona = persona;
    next.liftFrom = 0.0;
    response.duration = cursor.release;
  } else {
    const bool near = input.cursorNear;
    const bool same = persona == S.persona;
    const bool reminder = persona == rules.reminder.persona;
    const bool lifter = persona == cursor.liftPersona;
    next.near = near;
    next.persona = persona;
    next.blockedUntil = S.blockedUntil;
    if (near) {
      bool startedNow = false;
      if (same && S.since) {
        next.since = S.since;
      } else if (S.blockedUntil <= t) {
        next.since = t;
        startedNow = true;
      }
      if (reminder && next.since && t - *next.since >= cursor.caughtAfter) {
        // A nearness that starts in this very frame catches only with a zero
        // "caughtAfter"; then the cooldown is exactly its lower bound and
        // no fraction is drawn.
        const double r = startedNow ? 0.0 : PetBodyRandom::step(randomState);
        next.blockedUntil = t + cursor.cooldown[0] + r * (cursor.cooldown[1] - cursor.cooldown[0]);
        next.since.reset();
        response.caught = true;
      }
      next.liftFrom = 0.0;
    } else if (!same) {
      next.liftFrom = 0.0;
    } else if (S.near && lifter && S.since) {
      // The pointer leaves the lift persona: remember how far it had turned.
      next.leftAt = t;
      next.liftFrom = std::min((t - *S.since) / durationFor(cursor, persona), 1.0);
    } else {
      next.leftAt = S.leftAt;
      next.liftFrom = S.liftFrom.value_or(0.0);
    }

    // Only the reminder persona is held back by its cooldown.
    response.following = input.cursorInRange && !(reminder && t < next.blockedUntil);
    const double decay = next.leftAt ? *next.liftFrom * std::max(0.0, 1 - (t - *next.leftAt) / cursor.release) : 0.0;
    if (response.following && near) {
      response.duration = next.since ? durationFor(cursor, persona) : cursor.wideBlend;
      response.turn = next.since && lifter ? std::min((t - *next.since) / durationFor(cursor, persona), 1.0) : 0.0;
    } else if (response.following) {
      response.duration = cursor.wideBlend;
      response.turn = decay;
    } else {
      response.duration = cursor.release;
      response.turn = near ? 0.0 : decay;
    }
    response.eye = cursor.lift * response.turn;
    response.arrived = near && !S.near;
  }

  if (input.cursorInRange != cursorInRange_) {
    cursorInRange_ = input.cursorInRange;
    emit(events, cursorInRange_ ? "in_range" : "out_of_range");
  }
  if (response.arrived) emit(events, "near");
  if (response.following) {
    if (!cursorFollowing_ || cursorPersona_ != persona) emit(events, "following", response.duration * 1000);
    if (response.caught) {
      emit(events, "caught");
      emit(events, "cooldown");
    }
  } else if (response.caught) {
    emit(events, "caught");
    emit(events, "cooldown");
  } else if (cursorFollowing_ || (S.near && !next.near)) {
    emit(events, "released", response.duration * 1000);
  }

  cursorFollowing_ = response.following;
  if (cursorPersona_ != persona) cursorPersona_ = persona;
  cursor_ = std::move(next);
  response.state = cursor_;
  return response;
}

}  // namespace kw
