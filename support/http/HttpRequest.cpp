#include "support/http/HttpRequest.h"

#include <algorithm>

namespace kw {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

const std::string* findHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return &value;
  }
  return nullptr;
}

void setHeader(HttpHeaders& headers, std::string_view name, std::string value) {
  auto first =
      std::find_if(headers.begin(), headers.end(), [&](const auto& field) { return sameName(field.first, name); });
  if (first == headers.end()) {
    headers.emplace_back(std::string(name), std::move(value));
    return;
  }
  first->second = std::move(value);
  headers.erase(
      std::remove_if(std::next(first), headers.end(), [&](const auto& field) { return sameName(field.first, name); }),
      headers.end());
}

const std::string& HttpRequest::effectiveMethod() const {
  static const std::string get = "GET";
  return method.empty() ? get : method;
}

}  // namespace kw
