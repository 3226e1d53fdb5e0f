#include "support/http/HttpURL.h"

#include <curl/curl.h>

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

// Where the authority of an absolute "scheme://authority/path" text ends:
// at its path, query or fragment, or at the end.
std::size_t pathStart(std::string_view url) {
  std::size_t authority = url.find("://");
  if (authority == std::string_view::npos) return url.size();
  std::size_t end = url.find_first_of("/?#", authority + 3);
  return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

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
  // The parser drops empty components; the text still carries them.
  std::size_t authorityStart = text.find("://");
  std::size_t authorityEnd = pathStart(text);
  if (authorityStart != std::string::npos) {
    std::string_view authority = std::string_view(text).substr(authorityStart + 3, authorityEnd - authorityStart - 3);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      if (!parts.user) parts.user = "";
      if (authority.substr(0, at).find(':') != std::string_view::npos && !parts.password) parts.password = "";
    }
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

}  // namespace kw
