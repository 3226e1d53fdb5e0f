#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeDeveloperStore;

// The live parameter lab: the character model's parameter catalogue, one
// parameter driven by a slider and held against the character's own
// animation, its grade and note, a reset of every override, and three
// expression tests. Every action is one host command; the lab keeps only
// what it last sent and what is being edited. Main executor only.
class NativeLiveParameterModel {
 public:
  // A catalogue entry as the lab reads it.
  struct Parameter {
    std::string id;
    std::string name;
    double minimum = 0;
    double maximum = 0;
    double value = 0;
    bool held = false;
    friend bool operator==(const Parameter&, const Parameter&) = default;
  };
  struct Choice {
    std::string_view id;
    std::string_view labelKey;
  };
  static const std::vector<Choice>& assessmentChoices();
  static const std::vector<Choice>& tests();

  static std::vector<Parameter> parameters(const JSONValue& catalog);
  // The slider's range: the minimum to the larger of the maximum and the
  // minimum + 0.001.
  static std::pair<double, double> range(const Parameter& parameter);
  // "%.3f".
  static std::string valueText(double value);

  NativeLiveParameterModel(NativeDeveloperStore& store, Executor& main);
  ~NativeLiveParameterModel();
  NativeLiveParameterModel(const NativeLiveParameterModel&) = delete;
  NativeLiveParameterModel& operator=(const NativeLiveParameterModel&) = delete;

  std::function<void()> onChanged;

  // On screen: a refresh that goes with the lab.
  void appear();
  void disappear();
  void refreshPressed();
  void resetAll();
  void runTest(std::string testID);

  void select(std::string id);
  // The panel's parameter: the first catalogue entry with the selected id.
  std::optional<Parameter> selected() const;
  double shownValue(const Parameter& parameter) const;
  bool shownHold(const Parameter& parameter) const;
  std::string assessment(const std::string& id) const;
  std::string draft(const std::string& id) const;
  void setValue(const std::string& id, double value);
  void setHold(const std::string& id, bool held);
  void setAssessment(const std::string& id, std::string value);
  void setDraft(const std::string& id, std::string text);
  void saveNote(const std::string& id);

  // Reloads the catalogue and the notes, then merges the notes.
  Task<void> refresh();

  const JSONValue& catalog() const noexcept { return catalog_; }
  const JSONValue& notes() const noexcept { return notes_; }
  const std::map<std::string, double>& values() const noexcept { return values_; }
  const std::map<std::string, bool>& holds() const noexcept { return holds_; }
  const std::map<std::string, std::string>& drafts() const noexcept { return drafts_; }
  const std::map<std::string, std::string>& assessments() const noexcept { return assessments_; }
  const std::string& selectedParameter() const noexcept { return selectedParameter_; }

 private:
  void changed();
  void send(std::string command, JSONValue::Object params);
  Task<void> refreshFlow(LivenessToken alive);
  Task<void> resetFlow(LivenessToken alive);
  Task<void> saveFlow(LivenessToken alive, std::string id);

  NativeDeveloperStore& store_;
  Executor& main_;
  JSONValue catalog_;
  JSONValue notes_;
  std::map<std::string, double> values_;
  std::map<std::string, bool> holds_;
  std::map<std::string, std::string> drafts_;
  std::map<std::string, std::string> assessments_;
  std::string selectedParameter_;
  TaskHandle<void> appearance_;
  Liveness liveness_;
};

}  // namespace kw
