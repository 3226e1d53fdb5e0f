#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/files/UniqueFd.h"

namespace kw {

class UptimeClock;

// One running instance per profile folder. The owner holds an exclusive
// flock on "native.lock" in the profile and listens on a loopback port; the
// lock file holds that port and a random token. A later launch for the same
// profile sends its request there as one JSON line and ends once the owner
// answers "ok".
//
// Failures are PosixError with EACCES, ENOENT, EIO, EMSGSIZE or ETIMEDOUT.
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

  using RequestHandler = std::function<void(Request)>;
  // Runs work on the main thread; requests reach their handler through it.
  using MainPoster = std::function<void(std::function<void()>)>;

  // `postToMain` empty: the handler runs on the serving thread.
  explicit NativeSingleInstance(std::filesystem::path profile, MainPoster postToMain = {});
  ~NativeSingleInstance();
  NativeSingleInstance(const NativeSingleInstance&) = delete;
  NativeSingleInstance& operator=(const NativeSingleInstance&) = delete;

  // True when another instance owns the profile and accepted `request`;
  // false when nobody owns it.
  bool forwardIfOwned(Request request);
  bool forwardIfOwned(Request request, UptimeClock& clock);
  // Sends `request` to the owner, retrying every 10 ms until it answers "ok"
  // or `timeout` seconds have passed (ETIMEDOUT).
  void forward(Request request, double timeout);
  void forward(Request request, double timeout, UptimeClock& clock);

  // True when this process now owns the profile and listens; false when
  // another instance holds the lock.
  bool acquire(RequestHandler onRequest);
  // Stops listening, empties the lock file and releases the lock.
  void stop();

  const std::optional<Endpoint>& endpoint() const noexcept { return endpoint_; }

  static std::string encode(const Endpoint& endpoint);
  static std::string encode(const Message& message);
  static std::optional<Endpoint> decodeEndpoint(std::string_view json);
  static std::optional<Message> decodeMessage(std::string_view json);
  static const char* name(Request request) noexcept;

 private:
  bool tryForwardOnce(Request request);

  std::filesystem::path profile_;
  MainPoster postToMain_;
  RequestHandler onRequest_;
  UniqueFd lockFD_;  // the open, locked lock file while owning the profile
  int wake_ = -1;    // eventfd that tells the serving thread to end
  std::thread listener_;
  std::optional<Endpoint> endpoint_;
};

}  // namespace kw
