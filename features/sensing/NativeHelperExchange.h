#pragma once

#include <cstddef>
#include <filesystem>

#include "services/NativeHelperCommand.h"
#include "services/SharedEngineProcess.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

// One request to a helper program and its one answer: the helper runs under
// the process guardian, announces {"ready":true}, reads one JSON line from
// its standard input to the end, writes one JSON line, and is ended as soon
// as the exchange is over, whatever the outcome.
struct NativeHelperExchange {
  // The request line with its line feed.
  static constexpr std::size_t maximumRequestBytes = 6'291'456;
  // Unread answer bytes held at any time.
  static constexpr std::size_t maximumBufferedBytes = 4'194'304;

  // The helper's answer. Throws kw::NativeError "helper_input_too_large"
  // (nothing started), "bundled_ocr_not_ready", "helper_response_too_large",
  // "helper_response_missing" or "helper_timeout"; the guardian's start
  // error (kw::PosixError); kw::JSONError for a line that is not JSON; the
  // write error of the request; kw::CancellationError. The time-out runs on
  // the awaiting task's executor clock.
  static kw::Task<kw::JSONValue> call(kw::NativeHelperCommand command, std::filesystem::path guardian,
                                      std::filesystem::path directory, kw::JSONValue input,
                                      kw::SharedEngineProcess::Purpose purpose, double timeout);
};
