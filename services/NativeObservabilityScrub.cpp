#include "services/NativeFailureCode.h"
#include "services/NativeObservability.h"
#include "support/text/Regex.h"

namespace kw {

namespace {

struct HomePathRule {
  text::Regex pattern;
  std::string replacement;
};

// Home folders name their user: macOS "/Users/<name>", Linux
// "/home/<name>", and root's "/root" (only as a whole path segment, not
// inside "/srv/root" or "/rootfs").
const std::vector<HomePathRule>& homePathRules() {
  static const std::vector<HomePathRule> rules = {
      {text::Regex("/Users/[^/]+"), "/Users/<redacted>"},
      {text::Regex("/home/[^/]+"), "/home/<redacted>"},
      {text::Regex("(?<![\\w.\\-])/root(?![\\w.\\-])"), "/<redacted>"},
  };
  return rules;
}

void scrubFrames(std::vector<CrashStackFrame>& frames) {
  for (auto& frame : frames) {
    if (frame.package) frame.package = NativeObservability::scrubHomePaths(*frame.package);
  }
}

}  // namespace

std::string NativeObservability::scrubURL(std::string_view text) {
  if (text.find("://") == std::string_view::npos) return std::string(text);
  const auto mark = text.find_first_of("?#");
  return std::string(text.substr(0, mark));
}

std::string NativeObservability::scrubHomePaths(std::string_view text) {
  std::string result(text);
  for (const auto& rule : homePathRules()) result = rule.pattern.replaceAll(result, rule.replacement);
  return result;
}

CrashBreadcrumb NativeObservability::scrub(CrashBreadcrumb breadcrumb) {
  if (breadcrumb.message && !NativeFailureCode::isReportField(*breadcrumb.message)) breadcrumb.message.reset();
  for (auto& [key, value] : breadcrumb.data) {
    if (const std::string* text = value.string()) value = JSONValue(scrubURL(scrubHomePaths(*text)));
  }
  return breadcrumb;
}

CrashEvent NativeObservability::scrub(CrashEvent event) {
  event.user.reset();
  event.serverName.reset();
  if (event.message && !NativeFailureCode::isReportField(*event.message)) event.message = "redacted";
  for (auto& exception : event.exceptions) {
    if (exception.value && !NativeFailureCode::isValid(*exception.value)) exception.value = "redacted";
  }
  for (auto& image : event.debugImages) image.codeFile = scrubHomePaths(image.codeFile);
  for (auto& thread : event.threads) scrubFrames(thread.frames);
  for (auto& exception : event.exceptions) scrubFrames(exception.frames);
  for (auto& breadcrumb : event.breadcrumbs) breadcrumb = scrub(std::move(breadcrumb));
  return event;
}

}  // namespace kw
