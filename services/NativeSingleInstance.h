#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/PosixError.h"
#include "support/async/Executor.h"
#include "support/async/SequenceChecker.h"
#include "support/async/SerialQueue.h"
#include "support/async/Spawn.h"
#include "support/base/CodedError.h"
#include "support/files/UniqueFd.h"

namespace kw {

// The profile's lock file is there but cannot be trusted: a link, a second
// name, not a regular file, another user's, open to group or others, or
// not openable at all. Nothing can start on the profile until the user
// removes it, so the message names the file and says so, and the failure
// code names the lock ("unsafe_native_lock"); callers that go by the number
// still find EACCES.
class NativeLockFileError : public PosixError, public CodedError {
 public:
  static constexpr const char* failureCodeText = "unsafe_native_lock";

  explicit NativeLockFileError(const std::filesystem::path& file);
  const char* what() const noexcept override { return message_.c_str(); }

  std::string_view failureKind() const noexcept override { return "nativelockfileerror"; }
  std::optional<std::string> carriedCode() const override { return std::string(failureCodeText); }

 private:
  std::string message_;
};

// One running instance per profile folder. The owner holds an exclusive
// flock on "native.lock" in the profile and listens on a loopback port; the
// lock file holds that port and a random token. A later launch for the same
// profile sends its request there as one JSON line and ends once the owner
// answers "ok".
//
// The owner serves one connection at a time, as a task on its serving
// executor; each request line has one second in all, so a peer that sends
// slowly can neither hold up stop() nor keep genuine launches waiting.
//
// Failures are PosixError with EACCES, ENOENT, EIO, EMSGSIZE or ETIMEDOUT;
// an unusable lock file is the EACCES of a NativeLockFileError.
class NativeSingleInstance {
 public:
  enum class Request { show, quiet, quit };

  struct Endpoint {
    std::uint16_t port = 0;
    std::string token;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
  };

  struct Message {
    std::string token;
    Request request = Request::show;
  };

  // Called on the main executor with each show or quit request.
  using RequestHandler = std::function<void(Request)>;

  // `main` runs the request handler (absent: the serving executor runs it,
  // and the handler must then leave stop() to the thread that acquired);
  // `serving` serves the connections (absent: a serial queue of the
  // instance's own, labelled "vantrel.native.instance").
  explicit NativeSingleInstance(std::filesystem::path profile, Executor* main = nullptr, Executor* serving = nullptr);
  // Stops; on the thread that calls acquire and stop.
  ~NativeSingleInstance();
  NativeSingleInstance(const NativeSingleInstance&) = delete;
  NativeSingleInstance& operator=(const NativeSingleInstance&) = delete;

  // True when another instance owns the profile and accepted `request`;
  // false when nobody owns it. Blocks: for the process entry, before any
  // executor runs.
  bool forwardIfOwned(Request request) const;
  // Sends `request` to the owner, retrying every 10 ms until it answers "ok"
  // or `timeout` seconds have passed (ETIMEDOUT). Blocks like forwardIfOwned.
  void forward(Request request, double timeout) const;

  // The same two as tasks: the retries sleep on the awaiting task's
  // executor, and each attempt's blocking exchange runs on the worker pool.
  Task<bool> forwardIfOwnedAsync(Request request) const;
  Task<void> forwardAsync(Request request, double timeout) const;

  // True when this process now owns the profile and listens; false when
  // another instance holds the lock.
  bool acquire(RequestHandler onRequest);
  // Stops listening, empties the lock file and releases the lock. Returns at
  // once: a connection being served is dropped without an answer.
  void stop();

  const std::optional<Endpoint>& endpoint() const noexcept { return endpoint_; }

  static std::string encode(const Endpoint& endpoint);
  static std::string encode(const Message& message);
  static std::optional<Endpoint> decodeEndpoint(std::string_view json);
  static std::optional<Message> decodeMessage(std::string_view json);
  static const char* name(Request request) noexcept;

 private:
  std::filesystem::path profile_;
  Executor* main_;
  Executor* serving_;
  std::unique_ptr<SerialQueue> queue_;  // made by the first acquire when no serving executor was given
  UniqueFd lockFD_;                     // the open, locked lock file while owning the profile
  TaskHandle<void> listener_;
  std::optional<Endpoint> endpoint_;
  // acquire, stop and the destructor run on one thread (the main thread).
  SequenceChecker sequence_;
};

}  // namespace kw
