#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The microphone button on the character: holding it records speech for
// the device host, letting go ends the recording, which the device host
// then transcribes. One per character container; main executor only.
class NativeHoldToTalk {
 public:
  // Runs a device command by name with its parameters.
  using Invoke = std::function<kw::Task<kw::JSONValue>(std::string name, kw::JSONValue::Object params)>;
  // Shows a failure under the given stage.
  using ShowError = std::function<void(std::exception_ptr error, const std::string& stage)>;

  static constexpr const char* errorStage = "microphone_button_handler";

  NativeHoldToTalk(kw::Executor& executor, Invoke invoke, ShowError showError);
  ~NativeHoldToTalk();
  NativeHoldToTalk(const NativeHoldToTalk&) = delete;
  NativeHoldToTalk& operator=(const NativeHoldToTalk&) = delete;

  // The button went down (true) or up (false). A press starts a recording;
  // an earlier start still running is left to finish. A release cancels the
  // start of its press, if it still runs, and always asks for the stop: the
  // device host knows what a stop without a recording means.
  void operator()(bool pressed);

  // The start of the current press; empty between presses. It yields
  // whether the recording started.
  const kw::TaskHandle<bool>& pendingStart() const { return pendingStart_; }

 private:
  kw::Task<bool> start();
  kw::Task<void> stop();

  kw::Executor& executor_;
  Invoke invoke_;
  ShowError showError_;
  kw::TaskHandle<bool> pendingStart_;
};

}  // namespace kw
