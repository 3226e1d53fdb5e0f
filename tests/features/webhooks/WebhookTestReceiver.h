#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace kw::testing {

// A webhook receiver on loopback: it logs every request it gets (path,
// header fields in order, body bytes) and answers each path as the test
// scripted it, or 200 with an empty body.
class WebhookTestReceiver {
 public:
  struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType;  // empty: no Content-Type
    // Holds the answer back this long (until the receiver stops at the
    // latest): a receiver that takes the request and stays silent.
    std::chrono::milliseconds hold{0};
  };
  struct Received {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first field named `name` in any letter case, or null.
    const std::string* header(const std::string& name) const;
  };

  WebhookTestReceiver();
  ~WebhookTestReceiver();
  WebhookTestReceiver(const WebhookTestReceiver&) = delete;
  WebhookTestReceiver& operator=(const WebhookTestReceiver&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  void answer(const std::string& path, Answer answer);
  std::vector<Received> received() const;
  void clear();
  // Whether a held answer is still being held.
  bool holding() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  int holding_ = 0;
  std::map<std::string, Answer> answers_;
  std::vector<Received> received_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  int port_ = 0;
};

}  // namespace kw::testing
