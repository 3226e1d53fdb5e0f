#include "backend/records/BackendDeviceReadTask.h"

#include "support/http/HttpURL.h"
#include "support/text/Text.h"

namespace kw {

bool BackendDeviceReadTask::validURL(std::string_view text) {
  if (text::utf16Length(text) > 4096) return false;
  std::optional<URLComponents> parts = splitURL(text);
  if (!parts) return false;
  if (parts->scheme != "http" && parts->scheme != "https") return false;
  return !parts->host.empty() && !parts->user && !parts->password;
}

}  // namespace kw
