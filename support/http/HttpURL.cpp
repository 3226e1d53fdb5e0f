#include "support/http/HttpURL.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace kw {

namespace {

struct URLHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

// The authority of an absolute "scheme://authority/path" text, up to its
// path, query or fragment; none when the scheme is not followed by "//".
std::optional<std::string_view> authorityOf(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return std::nullopt;
  const std::size_t start = colon + 3;
  const std::size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Where the path of an absolute URL text begins: after its authority, or
// right after the scheme when it has none; the end for a text without one.
std::size_t pathStart(std::string_view url) {
  if (std::optional<std::string_view> authority = authorityOf(url)) {
    return static_cast<std::size_t>(authority->data() - url.data()) + authority->size();
  }
  const std::size_t colon = url.find(':');
  return colon == std::string_view::npos ? url.size() : colon + 1;
}

}  // namespace

std::optional<std::string> resolveURLReference(std::string_view base, std::string_view reference) {
  std::unique_ptr<CURLU, URLHandleDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string baseText(base);
  const std::string referenceText(reference);
  if (curl_url_set(handle.get(), CURLUPART_URL, baseText.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_URL, referenceText.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return part(handle.get(), CURLUPART_URL);
}

std::optional<URLComponents> splitURL(std::string_view url) {
  std::unique_ptr<CURLU, URLHandleDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  std::string text(url);
  // Schemes libcurl does not speak still split, so that a rule above can
  // refuse them by name; a text without a scheme is not guessed at.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  URLComponents parts;
  parts.scheme = part(handle.get(), CURLUPART_SCHEME).value_or("");
  parts.host = part(handle.get(), CURLUPART_HOST).value_or("");
  parts.user = part(handle.get(), CURLUPART_USER);
  parts.password = part(handle.get(), CURLUPART_PASSWORD);
  parts.port = part(handle.get(), CURLUPART_PORT);
  parts.path = part(handle.get(), CURLUPART_PATH).value_or("");
  parts.query = part(handle.get(), CURLUPART_QUERY);
  parts.fragment = part(handle.get(), CURLUPART_FRAGMENT);
  std::optional<std::string_view> authority = authorityOf(text);
  if (!authority || authority->empty()) {
    // The parser takes "https:///x" and "https:/x" for the host "x"; with no
    // authority written there is no host, and the rest is the path.
    parts.host.clear();
    parts.user.reset();
    parts.password.reset();
    parts.port.reset();
    const std::size_t start = pathStart(text);
    parts.path = text.substr(start, text.find_first_of("?#", start) - start);
  } else if (std::size_t at = authority->rfind('@'); at != std::string_view::npos) {
    // The parser drops empty components; the text still carries them.
    if (!parts.user) parts.user = "";
    if (authority->substr(0, at).find(':') != std::string_view::npos && !parts.password) parts.password = "";
  }
  if (!parts.query && text.find('?') != std::string::npos) parts.query = "";
  if (!parts.fragment && text.find('#') != std::string::npos) parts.fragment = "";
  return parts;
}

std::string appendingPathComponent(std::string_view base, std::string_view component) {
  const std::size_t start = pathStart(base);
  std::size_t end = base.find_first_of("?#", start);
  if (end == std::string_view::npos) end = base.size();
  const std::string_view rest = base.substr(end);  // a query or fragment stays behind the path
  while (end > start && base[end - 1] == '/') --end;
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  std::string url(base.substr(0, end));
  url += '/';
  url += component;
  url += rest;
  return url;
}

std::string_view pathOfURL(std::string_view url) {
  std::size_t start = pathStart(url);
  if (start == url.size() || url[start] != '/') return {};
  std::size_t end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string percentEncodeQueryComponent(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string encodeQuery(const URLQueryItems& items) {
  std::string query;
  for (const auto& [name, value] : items) {
    if (!query.empty()) query += '&';
    query += percentEncodeQueryComponent(name);
    query += '=';
    query += percentEncodeQueryComponent(value);
  }
  return query;
}

bool isLoopbackHost(std::string_view host) noexcept {
  constexpr std::string_view localhost = "localhost";
  if (host.size() == localhost.size() &&
      std::equal(host.begin(), host.end(), localhost.begin(),
                 [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; })) {
    return true;
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.find(':') != std::string_view::npos) {
    char text[INET6_ADDRSTRLEN];
    if (host.size() >= sizeof text) return false;
    host.copy(text, host.size());
    text[host.size()] = '\0';
    in6_addr address{};
    return ::inet_pton(AF_INET6, text, &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
  }
  // Dotted IPv4 in 127.0.0.0/8: four decimal parts of at most 255.
  if (host.substr(0, 4) != "127.") return false;
  int parts = 0;
  std::size_t i = 0;
  while (i <= host.size()) {
    std::size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view number = host.substr(i, end - i);
    if (number.empty() || number.size() > 3) return false;
    int value = 0;
    for (char c : number) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

}  // namespace kw
