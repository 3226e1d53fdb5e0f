#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// What the crash and error reporter sends, in the shape the scrubbing hooks
// work on.
struct CrashStackFrame {
  std::optional<std::string> package;  // path of the loaded image of the frame
  std::string function;
  std::uint64_t instructionAddress = 0;
  friend bool operator==(const CrashStackFrame&, const CrashStackFrame&) = default;
};

struct CrashException {
  std::string type;
  std::optional<std::string> value;
  std::vector<CrashStackFrame> frames;
  friend bool operator==(const CrashException&, const CrashException&) = default;
};

struct CrashThread {
  std::vector<CrashStackFrame> frames;
  friend bool operator==(const CrashThread&, const CrashThread&) = default;
};

struct CrashDebugImage {
  std::string codeFile;
  friend bool operator==(const CrashDebugImage&, const CrashDebugImage&) = default;
};

struct CrashBreadcrumb {
  std::optional<std::string> message;
  std::string category;
  std::string level;
  JSONValue::Object data;
  friend bool operator==(const CrashBreadcrumb&, const CrashBreadcrumb&) = default;
};

struct CrashEvent {
  std::optional<std::string> message;
  std::string level;  // "warning", "error", "fatal"
  std::map<std::string, std::string> tags;
  std::vector<std::string> fingerprint;
  std::optional<std::string> user;
  std::optional<std::string> serverName;
  std::vector<CrashException> exceptions;
  std::vector<CrashThread> threads;
  std::vector<CrashDebugImage> debugImages;
  std::vector<CrashBreadcrumb> breadcrumbs;
  friend bool operator==(const CrashEvent&, const CrashEvent&) = default;
};

struct CrashReporterOptions {
  std::string dsn;
  std::string release;
  std::string environment;
  std::map<std::string, std::string> tags;  // on every event
  bool sendDefaultPersonalData = false;
  double tracesSampleRate = 0;
  bool appHangTracking = true;
  bool uncaughtExceptionReporting = true;
  // Every outgoing event and every breadcrumb passes through these.
  std::function<CrashEvent(CrashEvent)> beforeSend;
  std::function<CrashBreadcrumb(CrashBreadcrumb)> beforeBreadcrumb;
};

// The crash and error reporter of the platform.
class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  virtual void start(CrashReporterOptions options) = 0;
  // One message event with its own severity, tags and fingerprint.
  virtual void captureMessage(const std::string& text, const std::string& level,
                              const std::map<std::string, std::string>& tags,
                              const std::vector<std::string>& fingerprint) = 0;
  virtual void addBreadcrumb(CrashBreadcrumb breadcrumb) = 0;
};

}  // namespace kw
