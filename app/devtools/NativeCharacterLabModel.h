#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeDeveloperStore;

// The character expression lab: a preview of any mood at any intensity on
// the live character, its end, and the two relationship coordinates saved
// with the character. The lab keeps only what it shows; the preview is the
// host's and the coordinates the backend's. Main executor only.
class NativeCharacterLabModel {
 public:
  struct Choice {
    std::string_view id;
    std::string_view labelKey;
  };
  // The 20 moods and 4 intensities of the preview grid, in order.
  static const std::vector<Choice>& moods();
  static const std::vector<Choice>& intensities();

  // The label of the snapshot's "character" → "state" → "currentMood": the
  // mood's own when it is one of the table, else the raw text, else "未读取".
  static std::string restingMoodText(const JSONValue& snapshot);
  // The relationship style for the signs of the coordinates, 0 counting as
  // positive.
  static std::string persona(double x, double y);
  // The coordinate truncated toward zero; "—" for one that is not finite or
  // beyond the 64-bit range.
  static std::string valueText(double value);

  NativeCharacterLabModel(NativeDeveloperStore& store, Executor& main);
  ~NativeCharacterLabModel();
  NativeCharacterLabModel(const NativeCharacterLabModel&) = delete;
  NativeCharacterLabModel& operator=(const NativeCharacterLabModel&) = delete;

  // Told of every change of the lab's own state.
  std::function<void()> onChanged;

  // On screen: the coordinates are read from the snapshot.
  void appear();
  // Off screen: the preview ends on the host, whatever the outcome.
  void disappear();

  // A cell of the grid: on success it becomes the selected cell.
  void preview(std::string mood, std::string intensity);
  // The end-preview button: on success no cell is selected.
  void endPreview();
  bool isSelected(std::string_view mood, std::string_view intensity) const {
    return !selectedMood_.empty() && mood == selectedMood_ && intensity == selectedIntensity_;
  }

  // A slider moved; nothing is sent until its edit ends.
  void setStyleX(double value);
  void setStyleY(double value);
  // A slider's editing callback: false ends an edit and saves both
  // coordinates.
  void editingChanged(bool editing);
  void saveAxes();

  const std::string& selectedMood() const noexcept { return selectedMood_; }
  const std::string& selectedIntensity() const noexcept { return selectedIntensity_; }
  double styleX() const noexcept { return styleX_; }
  double styleY() const noexcept { return styleY_; }

 private:
  void changed();
  Task<void> previewFlow(LivenessToken alive, std::string mood, std::string intensity);
  Task<void> endFlow(LivenessToken alive);
  Task<void> loadFlow(LivenessToken alive);

  NativeDeveloperStore& store_;
  Executor& main_;
  std::string selectedMood_;
  std::string selectedIntensity_ = "medium";
  double styleX_ = 0;
  double styleY_ = 0;
  TaskHandle<void> appearance_;
  Liveness liveness_;
};

}  // namespace kw
