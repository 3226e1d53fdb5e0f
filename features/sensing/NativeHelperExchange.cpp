#include "features/sensing/NativeHelperExchange.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "services/PosixError.h"
#include "support/async/CancellationError.h"
#include "support/async/Executor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Cancellation.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"

extern char** environ;

namespace {

using kw::JSONValue;
using Result = kw::NativeAsyncResult<JSONValue>;

std::exception_ptr nativeError(const char* message) { return std::make_exception_ptr(kw::NativeError(message)); }

std::map<std::string, std::string> helperEnvironment(const std::map<std::string, std::string>& added) {
  std::map<std::string, std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    entries.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  for (const auto& [name, value] : added) entries[name] = value;
  return entries;
}

// Reads the helper's output line by line until the answer or the end, on a
// thread of its own: it blocks while the helper works. The request is
// written from the same loop without blocking, and the error output is
// drained and dropped all along, so that a helper which writes much to
// either stream while we write to it never stalls the exchange.
void readAnswer(std::shared_ptr<kw::SharedEngineProcess> process, std::shared_ptr<Result> result,
                std::string request) {
  const int output = process->output().get();
  const int errors = process->errors().get();
  const int input = process->input().get();
  ::fcntl(input, F_SETFL, ::fcntl(input, F_GETFL) | O_NONBLOCK);

  std::string buffer;
  std::size_t requestWritten = 0;
  bool waitingForRequest = false;  // ready seen, request not all written
  bool sent = false;
  bool outputOpen = true;
  bool errorsOpen = true;
  char chunk[65536];

  // Takes the complete lines in the buffer; false once the result is decided.
  const auto takeLines = [&]() -> bool {
    std::size_t end;
    while (!waitingForRequest && (end = buffer.find('\n')) != std::string::npos) {
      JSONValue value;
      try {
        value = kw::parseJSON(std::string_view(buffer).substr(0, end));
      } catch (...) {
        result->finish(std::current_exception());
        return false;
      }
      buffer.erase(0, end + 1);
      if (sent) {
        result->finish(std::move(value));
        return false;
      }
      const auto* members = value.object();
      const auto flag = members ? members->find("ready") : JSONValue::Object::const_iterator{};
      if (members == nullptr || flag == members->end() || flag->second.boolean() != std::optional<bool>(true)) {
        result->finish(nativeError("bundled_ocr_not_ready"));
        return false;
      }
      // Lines after the ready one wait until the request is written: an
      // answer is an answer only to a request.
      waitingForRequest = true;
    }
    return true;
  };

  while (!result->finished()) {
    if (!takeLines()) break;
    if (!outputOpen && !waitingForRequest) break;
    pollfd items[3] = {{outputOpen ? output : -1, POLLIN, 0},
                       {errorsOpen ? errors : -1, POLLIN, 0},
                       {waitingForRequest ? input : -1, POLLOUT, 0}};
    // The time-out and a cancellation end the helper, which ends its
    // output; the bounded wait only makes the finished check prompt.
    const int ready = ::poll(items, 3, 250);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result->finish(std::make_exception_ptr(kw::PosixError(errno)));
      break;
    }
    if (items[1].revents != 0) {
      const ssize_t got = ::read(errors, chunk, 4096);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) errorsOpen = false;
    }
    if (items[2].revents != 0) {
      const ssize_t written = ::write(input, request.data() + requestWritten, request.size() - requestWritten);
      if (written < 0 && errno != EAGAIN && errno != EINTR) {
        result->finish(std::make_exception_ptr(kw::PosixError(errno)));
        break;
      }
      if (written > 0) requestWritten += static_cast<std::size_t>(written);
      if (requestWritten == request.size()) {
        process->input().reset();
        waitingForRequest = false;
        sent = true;
      }
    }
    if (items[0].revents == 0) continue;
    const ssize_t got = ::read(output, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      outputOpen = false;
      continue;
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
    if (buffer.size() > NativeHelperExchange::maximumBufferedBytes) {
      result->finish(nativeError("helper_response_too_large"));
      break;
    }
  }
  result->finish(nativeError("helper_response_missing"));
  process->terminate();
}

}  // namespace

kw::Task<JSONValue> NativeHelperExchange::call(kw::NativeHelperCommand command, std::filesystem::path guardian,
                                              std::filesystem::path directory, JSONValue input,
                                              kw::SharedEngineProcess::Purpose purpose, double timeout) {
  co_await kw::checkCancellation();
  std::string request = kw::writeJSON(input);
  request.push_back('\n');
  if (request.size() > maximumRequestBytes) throw kw::NativeError("helper_input_too_large");

  std::vector<std::string> arguments{command.executable.string()};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  const auto process = kw::SharedEngineProcess::start(guardian.string(), directory.string(), arguments,
                                                      helperEnvironment(command.environment), purpose);
  auto result = std::make_shared<Result>();

  kw::Executor& executor = co_await kw::currentExecutor();
  const auto delay = std::chrono::duration_cast<kw::Clock::Duration>(std::chrono::duration<double>(timeout));
  const kw::Executor::TimerId timer = executor.postAfter(delay, [result, process] {
    if (result->finished()) return;
    process->terminate();
    result->finish(nativeError("helper_timeout"));
  });
  std::thread(readAnswer, process, result, std::move(request)).detach();

  std::exception_ptr failure;
  JSONValue answer;
  try {
    // The cancellation is recorded before the helper is ended: ending it
    // closes its output, and the reader would otherwise finish first with
    // a missing answer.
    auto waiting = result->wait([result, process]() -> Result::Outcome {
      const std::exception_ptr cancelled = std::make_exception_ptr(kw::CancellationError());
      result->finish(cancelled);
      process->terminate();
      return cancelled;
    });
    answer = co_await waiting;
  } catch (...) {
    failure = std::current_exception();
  }
  executor.cancelTimer(timer);
  process->terminate();
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}
