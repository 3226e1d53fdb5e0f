#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kw::testing {

// A loopback HTTP server that answers each path with bytes the test wrote
// out whole (status line, fields and body as they go on the wire), so that
// a test controls what a library server would decide for it: chunked or
// announced lengths, a length it never sends, odd redirects. It notes the
// head of every request it gets. Unknown paths get a 404.
class PageServer {
 public:
  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  int port() const noexcept { return port_; }
  // "http://HOST:PORT/PATH".
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

  // `path` starts with "/". With `hold`, the connection stays open after
  // the bytes until the server ends.
  void serve(const std::string& path, std::string bytes, bool hold = false);
  // A 200 page of `body`, its length announced.
  void page(const std::string& path, const std::string& body, const std::string& type = "text/html");
  // The request heads in the order they came.
  std::vector<std::string> requests() const;

  // A whole answer for `body` sent in chunks, with no length announced.
  static std::string chunked(const std::string& body);

 private:
  struct Answer {
    std::string bytes;
    bool hold = false;
  };
  void acceptLoop();
  void answer(int connection);

  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace kw::testing
