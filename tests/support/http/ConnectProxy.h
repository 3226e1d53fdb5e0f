#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kw::testing {

// A loopback HTTP proxy that serves CONNECT only, as the proxies of company
// networks do for HTTPS. Whatever host a client names, the tunnel goes to
// that port on 127.0.0.1: a test reaches a loopback server under a host name
// that no resolver knows, so a call that did not take the proxy fails.
class ConnectProxy {
 public:
  enum class Mode {
    relay,              // answers 200 and relays bytes both ways
    closeAfterConnect,  // answers 200 and closes the tunnel at once
    refuse,             // answers 403 and opens no tunnel
  };

  explicit ConnectProxy(Mode mode = Mode::relay);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:<port>", the form a user gives in "https_proxy".
  std::string url() const;
  // For the tunnels asked for from now on.
  void setMode(Mode mode) { mode_ = mode; }
  // The "host:port" of every CONNECT so far, in order.
  std::vector<std::string> targets() const;
  // Closes every open tunnel, both ways, wherever its answer has got to.
  void cutTunnels();

 private:
  void acceptLoop();
  void serve(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<Mode> mode_;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::thread> tunnels_;
  std::set<int> open_;  // sockets of live tunnels, closed only under the lock
  std::vector<std::string> targets_;
};

// Sets an environment variable, as a user does in the shell, and restores
// its old value at the end of the scope. Set it while no transfer runs: the
// HTTP thread reads the environment when it opens a connection.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kw::testing
