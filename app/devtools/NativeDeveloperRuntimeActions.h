#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeDeveloperStore;

// The agent run controls under the runtime facts: switches and values of
// the settings' "debug" object, each written back with a settings patch.
// Driven by two tables, so a further control is one more row. What they
// show is always read from the store's settings. Main executor only.
class NativeDeveloperRuntimeActions {
 public:
  struct Switch {
    std::string_view key;
    std::string_view titleKey;
    bool fallback;
  };
  struct Value {
    std::string_view key;
    std::string_view titleKey;
    double fallback;
    double lower;
    double upper;
  };
  static const std::vector<Switch>& switches();
  static const std::vector<Value>& values();

  // The member under `key` of the settings' "debug" object when it has the
  // right kind, else the row's fallback.
  static bool switchState(const JSONValue& settings, const Switch& row);
  static double value(const JSONValue& settings, const Value& row);
  // "%.2f".
  static std::string valueText(double value);

  NativeDeveloperRuntimeActions(NativeDeveloperStore& store, Executor& main);
  ~NativeDeveloperRuntimeActions();
  NativeDeveloperRuntimeActions(const NativeDeveloperRuntimeActions&) = delete;
  NativeDeveloperRuntimeActions& operator=(const NativeDeveloperRuntimeActions&) = delete;

  // One patch {"debug": {key: state}} per flip, and per reported slider
  // change; nothing is coalesced.
  void setSwitch(std::string_view key, bool state);
  void setValue(std::string_view key, double value);

 private:
  void patch(std::string_view key, JSONValue value);

  NativeDeveloperStore& store_;
  Executor& main_;
};

}  // namespace kw
