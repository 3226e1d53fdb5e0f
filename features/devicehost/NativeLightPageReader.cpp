#include "features/devicehost/NativeLightPageReader.h"

#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "backend/records/BackendDeviceReadTask.h"
#include "support/async/Cancellation.h"
#include "support/async/OnWorker.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/NativeError.h"
#include "support/http/HttpError.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpSession.h"
#include "support/http/HttpURL.h"
#include "support/text/Text.h"

namespace kw {

namespace {

using platform::DeviceReadAddressPolicy;
using namespace std::chrono_literals;

// As a browser session would allow; past that the last redirect is the
// answer, and fails the status test.
constexpr int kMostRedirects = 16;
// No byte for this long ends a request; the whole read ends after the
// second limit, redirects included.
constexpr Clock::Duration kIdleLimit = 18s;
constexpr Clock::Duration kReadLimit = 20s;

struct Hop {
  std::string url;
  std::string host;  // as libcurl reads it; IPv6 in brackets
  int port = 0;
  DeviceReadAddressPolicy::Decision decision;
};

std::string unbracketed(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// Splits a device-read address and asks the policy where it may connect.
Task<Hop> vetted(std::string url, const NativeLightPageReader::Vet& vet, Executor& worker) {
  Hop hop;
  const std::optional<URLComponents> parts = splitURL(url);
  if (!parts) throw NativeError("invalid_device_read_url");
  hop.url = std::move(url);
  hop.host = parts->host;
  hop.port = parts->scheme == "https" ? 443 : 80;
  if (parts->port) {
    const std::string& text = *parts->port;
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size()) throw NativeError("invalid_device_read_url");
    hop.port = port;
  }
  if (!vet) co_return hop;  // no policy: refused below
  auto judging = onWorker([vet, host = unbracketed(hop.host), port = hop.port] { return vet(host, port); }, worker);
  hop.decision = co_await judging;
  co_return hop;
}

HttpRequest requestFor(const Hop& hop, Clock::Duration left) {
  HttpRequest request;
  request.url = hop.url;
  request.headers = {{"Accept", "text/html,application/xhtml+xml"}};
  request.timeout = left;
  HttpRequest::Pin pin{hop.host, hop.port, {}};
  if (!DeviceReadAddressPolicy::literal(hop.host)) {
    for (const platform::IPAddress& address : hop.decision.addresses) {
      const std::string text = address.text();
      pin.addresses.push_back(address.family == platform::IPAddress::Family::v6 ? "[" + text + "]" : text);
    }
  }
  request.pin = std::move(pin);
  return request;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

[[noreturn]] void unresolved(const Hop& hop) {
  throw HttpError(HttpError::Kind::noAnswer, CURLE_COULDNT_RESOLVE_HOST, "cannot resolve " + hop.host);
}

// The announced body length, when the answer gives one.
std::optional<unsigned long long> contentLength(const HttpHead& head) {
  const std::string* field = findHeader(head.headers, "Content-Length");
  if (!field) return std::nullopt;
  unsigned long long length = 0;
  const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), length);
  if (error != std::errc() || end != field->data() + field->size()) return std::nullopt;
  return length;
}

}  // namespace

NativeLightPageReader::Vet NativeLightPageReader::policy(platform::HostResolver& resolver) {
  return [&resolver](const std::string& host, int) { return DeviceReadAddressPolicy::vet(host, resolver); };
}

Task<JSONValue> NativeLightPageReader::read(std::string url, Options options) {
  if (!BackendDeviceReadTask::validURL(url)) throw NativeError("invalid_device_read_url");
  Executor& worker = options.worker ? *options.worker : ThreadPoolExecutor::shared();
  Executor& here = co_await currentExecutor();
  const Clock::TimePoint started = here.now();

  auto first = vetted(std::move(url), options.vet, worker);
  Hop hop = co_await first;
  if (hop.decision.verdict == DeviceReadAddressPolicy::Verdict::unresolved) unresolved(hop);
  if (!hop.decision.allowed()) throw NativeError("invalid_device_read_url");

  // Nothing of the read outlives it: the session, its connections and
  // whatever a transfer still holds end here on every way out.
  HttpSessionScope scope{HttpSession::make(options.http, kIdleLimit, kReadLimit)};
  for (int redirects = 0;; ++redirects) {
    const Clock::Duration left = kReadLimit - (here.now() - started);
    if (left <= Clock::Duration::zero()) {
      throw HttpError(HttpError::Kind::noAnswer, CURLE_OPERATION_TIMEDOUT, "the read took too long");
    }
    HttpTransfer transfer = scope.session->start(requestFor(hop, left), mostHTMLBytes);
    auto heading = transfer.head();
    const HttpHead head = co_await heading;

    if (isRedirect(head.status) && redirects < kMostRedirects) {
      const std::string* location = findHeader(head.headers, "Location");
      const std::optional<std::string> next = location ? resolveURLReference(hop.url, *location) : std::nullopt;
      if (next && BackendDeviceReadTask::validURL(*next)) {
        auto judging = vetted(*next, options.vet, worker);
        Hop following = co_await judging;
        if (following.decision.verdict == DeviceReadAddressPolicy::Verdict::unresolved) unresolved(following);
        if (following.decision.allowed()) {
          transfer.cancel();
          hop = std::move(following);
          continue;
        }
      }
      // A redirect that is not followed is the answer, and fails below.
    }

    if (head.status < 200 || head.status > 299 || !BackendDeviceReadTask::validURL(hop.url)) {
      throw NativeError("device_read_failed");
    }
    if (const std::optional<unsigned long long> length = contentLength(head); length && *length > mostHTMLBytes) {
      throw NativeError("device_read_failed");
    }
    std::string html;
    try {
      for (;;) {
        auto reading = transfer.nextBody();
        std::string chunk = co_await reading;
        if (chunk.empty()) break;
        html += chunk;
      }
    } catch (const HttpError& error) {
      if (error.kind() == HttpError::Kind::tooLarge) throw NativeError("device_read_too_large");
      throw;
    }
    if (html.empty() || !text::isValidUTF8(html)) throw NativeError("device_read_invalid_html");
    co_return JSONValue::object({{"html", std::move(html)}, {"finalUrl", hop.url}});
  }
}

}  // namespace kw
