#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw {

// The components of an absolute URL as libcurl's parser reads it. A
// component that the text carries, even empty ("https://h/?"), is present.
struct URLComponents {
  std::string scheme;  // lower case
  std::string host;    // an IPv6 address keeps its brackets: "[::1]"
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// None when the text is not an absolute URL with a scheme. A URL without a
// host ("file:///tmp") splits with an empty host.
std::optional<URLComponents> splitURL(std::string_view url);

// The absolute URL that `reference` (a "Location" field, absolute or
// relative) names when read against the absolute URL `base`; none when it
// names nothing libcurl can parse.
std::optional<std::string> resolveURLReference(std::string_view base, std::string_view reference);

// Whether a URL's host names this machine: "localhost" in any letter case,
// a dotted IPv4 address in 127.0.0.0/8, or the IPv6 loopback address (in
// brackets, as a URL writes it, or bare).
bool isLoopbackHost(std::string_view host) noexcept;

// `base` (an absolute URL) with `component` appended to its path, with
// exactly one "/" between the two: a path the base already has stays in
// front, a query or fragment stays behind. The rest of the base's text is
// kept as it is.
std::string appendingPathComponent(std::string_view base, std::string_view component);

// The path of an absolute URL's text as it is written: from the first "/"
// after the authority up to a "?" or "#"; empty when it has none.
std::string_view pathOfURL(std::string_view url);

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as %XX, so a
// "+" travels as %2B and can never read back as a space.
std::string percentEncodeQueryComponent(std::string_view text);

using URLQueryItems = std::vector<std::pair<std::string, std::string>>;

// "name=value&..." in the given order, names and values percent-encoded.
std::string encodeQuery(const URLQueryItems& items);

}  // namespace kw
