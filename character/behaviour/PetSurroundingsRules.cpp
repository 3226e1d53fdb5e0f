#include "character/behaviour/PetSurroundingsRules.h"

namespace kw {

PetWorkGazeRules PetWorkGazeRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetWorkGazeRules g;
  g.distance = r.number("distance");
  g.eyeX = r.number("eyeX");
  g.eyeY = r.number("eyeY");
  g.minX = r.number("minX");
  g.maxX = r.number("maxX");
  g.minY = r.number("minY");
  g.maxY = r.number("maxY");
  g.headX = r.number("headX");
  g.headY = r.number("headY");
  g.faceFromTop = r.number("faceFromTop");
  return g;
}

PetTypingRules PetTypingRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetTypingRules t;
  t.sampleInterval = r.number("sampleInterval");
  t.seconds = r.number("seconds");
  t.interval = r.number("interval");
  t.amplitude = r.number("amplitude");
  return t;
}

PetIdleRules PetIdleRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetIdleRules idle;
  idle.after = r.number("after");
  idle.youWeight = r.number("youWeight");
  return idle;
}

PetNightRules PetNightRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetNightRules n;
  n.eveningStart = r.number("eveningStart");
  n.eveningEnd = r.number("eveningEnd");
  n.amplitude = r.number("amplitude");
  n.lateStart = r.number("lateStart");
  n.lateEnd = r.number("lateEnd");
  n.frequency = r.number("frequency");
  return n;
}

PetCursorRules PetCursorRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetCursorRules c;
  c.followScreenFraction = r.number("followScreenFraction");
  c.wideBlend = r.number("wideBlend");
  c.padding = r.number("padding");
  c.duration = r.numberMap("duration");
  c.release = r.number("release");
  c.caughtAfter = r.number("caughtAfter");
  c.cooldown = r.numbers("cooldown");
  c.caughtAction = r.string("caughtAction");
  c.liftPersona = r.string("liftPersona");
  c.lift = r.number("lift");
  return c;
}

PetFrameRateRules PetFrameRateRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetFrameRateRules f;
  f.rest = r.integer("rest");
  f.active = r.integer("active");
  f.velocity = r.number("velocity");
  return f;
}

PetRestStickerRules PetRestStickerRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetRestStickerRules s;
  s.moods = r.stringMap("moods");
  s.interval = r.numbers("interval");
  s.duration = r.number("duration");
  s.star = r.string("star");
  s.rail = r.string("rail");
  s.railMax = r.number("railMax");
  s.railTime = r.number("railTime");
  return s;
}

PetStingRules PetStingRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetStingRules s;
  s.interval = r.numbers("interval");
  s.reaction = r.string("reaction");
  return s;
}

PetReminderRules PetReminderRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetReminderRules m;
  m.persona = r.string("persona");
  m.interval = r.numbers("interval");
  m.work = r.number("work");
  m.break_ = r.number("break");
  m.reaction = r.string("reaction");
  return m;
}

}  // namespace kw
