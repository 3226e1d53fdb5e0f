#include "tests/features/webhooks/WebhookTestReceiver.h"

#include <strings.h>

#include <stdexcept>

#include <httplib.h>

namespace kw::testing {

const std::string* WebhookTestReceiver::Received::header(const std::string& name) const {
  for (const auto& [field, value] : headers) {
    if (::strcasecmp(field.c_str(), name.c_str()) == 0) return &value;
  }
  return nullptr;
}

WebhookTestReceiver::WebhookTestReceiver() : server_(std::make_unique<httplib::Server>()) {
  server_->set_tcp_nodelay(true);
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    {
      std::unique_lock lock(mutex_);
      Received seen{request.path, {}, request.body};
      for (const auto& [field, value] : request.headers) seen.headers.emplace_back(field, value);
      received_.push_back(std::move(seen));
      if (auto found = answers_.find(request.path); found != answers_.end()) answer = found->second;
      if (answer.hold.count() > 0) {
        ++holding_;
        stopped_.wait_for(lock, answer.hold, [this] { return stopping_; });
        --holding_;
      }
    }
    response.status = answer.status;
    for (const auto& [field, value] : answer.headers) response.set_header(field, value);
    if (!answer.body.empty() || !answer.contentType.empty()) response.set_content(answer.body, answer.contentType);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("webhook receiver: cannot listen on loopback");
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

WebhookTestReceiver::~WebhookTestReceiver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  if (listener_.joinable()) listener_.join();
}

std::string WebhookTestReceiver::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void WebhookTestReceiver::answer(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::vector<WebhookTestReceiver::Received> WebhookTestReceiver::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void WebhookTestReceiver::clear() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

bool WebhookTestReceiver::holding() const {
  std::lock_guard lock(mutex_);
  return holding_ > 0;
}

}  // namespace kw::testing
