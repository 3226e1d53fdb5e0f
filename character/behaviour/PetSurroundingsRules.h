#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "character/behaviour/PetJSONDecoding.h"

namespace kw {

// The sections of the body rules document that configure the surroundings
// layer: typing, idleness, time of day, the work gaze, pointer following,
// the frame rate, rest stickers, stings and reminders.

struct PetWorkGazeRules {
  double distance = 0, eyeX = 0, eyeY = 0, minX = 0, maxX = 0, minY = 0, maxY = 0, headX = 0, headY = 0,
         faceFromTop = 0;

  static PetWorkGazeRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetTypingRules {
  double sampleInterval = 0, seconds = 0, interval = 0, amplitude = 0;

  static PetTypingRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetIdleRules {
  double after = 0, youWeight = 0;

  static PetIdleRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetNightRules {
  double eveningStart = 0, eveningEnd = 0, amplitude = 0, lateStart = 0, lateEnd = 0, frequency = 0;

  static PetNightRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetCursorRules {
  double followScreenFraction = 0;
  double wideBlend = 0;
  double padding = 0;
  std::map<std::string, double> duration;  // persona -> seconds
  double release = 0;
  double caughtAfter = 0;
  std::vector<double> cooldown;
  std::string caughtAction;
  std::string liftPersona;
  double lift = 0;

  static PetCursorRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetFrameRateRules {
  std::int64_t rest = 0;
  std::int64_t active = 0;
  double velocity = 0;

  static PetFrameRateRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetRestStickerRules {
  std::map<std::string, std::string> moods;  // mood -> sticker
  std::vector<double> interval;
  double duration = 0;
  std::string star;
  std::string rail;
  double railMax = 0;
  double railTime = 0;

  static PetRestStickerRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetStingRules {
  std::vector<double> interval;
  std::string reaction;

  static PetStingRules decode(const kw::JSONValue& value, const std::string& path);
};

struct PetReminderRules {
  std::string persona;
  std::vector<double> interval;
  double work = 0;
  double break_ = 0;  // JSON key "break"
  std::string reaction;

  static PetReminderRules decode(const kw::JSONValue& value, const std::string& path);
};

}  // namespace kw
