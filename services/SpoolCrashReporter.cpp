#include "services/SpoolCrashReporter.h"

#include <cxxabi.h>

#include <atomic>
#include <exception>
#include <typeinfo>

#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

constexpr std::size_t kMaxBreadcrumbs = 100;

std::atomic<SpoolCrashReporter*> terminateReporter{nullptr};
std::terminate_handler previousTerminate = nullptr;

void writeFrames(JSONStreamWriter& json, const std::vector<CrashStackFrame>& frames) {
  json.beginArray();
  for (const auto& frame : frames) {
    json.beginObject().key("function").string(frame.function);
    json.key("instruction_addr").integer(static_cast<std::int64_t>(frame.instructionAddress));
    if (frame.package) json.key("package").string(*frame.package);
    json.endObject();
  }
  json.endArray();
}

}  // namespace

SpoolCrashReporter::SpoolCrashReporter(std::filesystem::path folder) : folder_(std::move(folder)) {}

SpoolCrashReporter::~SpoolCrashReporter() {
  SpoolCrashReporter* self = this;
  terminateReporter.compare_exchange_strong(self, nullptr);
}

void SpoolCrashReporter::start(CrashReporterOptions options) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    options_ = std::move(options);
    started_ = true;
  }
  if (options_.uncaughtExceptionReporting) {
    terminateReporter.store(this);
    std::terminate_handler previous = std::set_terminate(onTerminate);
    if (previous != onTerminate) previousTerminate = previous;
  }
}

void SpoolCrashReporter::captureMessage(const std::string& text, const std::string& level,
                                        const std::map<std::string, std::string>& tags,
                                        const std::vector<std::string>& fingerprint) {
  CrashEvent event;
  event.message = text;
  event.level = level;
  event.tags = tags;
  event.fingerprint = fingerprint;
  send(std::move(event));
}

void SpoolCrashReporter::addBreadcrumb(CrashBreadcrumb breadcrumb) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!started_) return;
  if (options_.beforeBreadcrumb) breadcrumb = options_.beforeBreadcrumb(std::move(breadcrumb));
  breadcrumbs_.push_back(std::move(breadcrumb));
  if (breadcrumbs_.size() > kMaxBreadcrumbs) breadcrumbs_.pop_front();
}

void SpoolCrashReporter::send(CrashEvent event) {
  std::string encoded;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) return;
    // The event's own tags win over the global ones.
    for (const auto& [name, value] : options_.tags) event.tags.emplace(name, value);
    event.breadcrumbs.assign(breadcrumbs_.begin(), breadcrumbs_.end());
    if (options_.beforeSend) event = options_.beforeSend(std::move(event));
    encoded = encode(event, options_);
  }
  try {
    createPrivateDirectories(folder_);
    atomicWrite(folder_ / (makeUUID() + ".json"), encoded);
  } catch (const std::exception&) {
    // A report that cannot be spooled is dropped: reporting never fails the
    // program.
  }
}

void SpoolCrashReporter::onTerminate() {
  if (SpoolCrashReporter* reporter = terminateReporter.exchange(nullptr)) {
    CrashEvent event;
    event.level = "fatal";
    CrashException exception;
    exception.type = "terminate";
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
      int status = 0;
      char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      exception.type = status == 0 && name ? name : type->name();
      std::free(name);
      try {
        throw;
      } catch (const std::exception& error) {
        exception.value = error.what();
      } catch (...) {
        // A thrown value that is no std::exception has no text; its type is recorded above.
      }
    }
    event.exceptions.push_back(std::move(exception));
    reporter->send(std::move(event));
  }
  if (previousTerminate) previousTerminate();
  std::abort();
}

std::string SpoolCrashReporter::encode(const CrashEvent& event, const CrashReporterOptions& options) {
  JSONStreamWriter json;
  json.beginObject();
  json.key("release").string(options.release);
  json.key("environment").string(options.environment);
  json.key("level").string(event.level);
  if (event.message) json.key("message").string(*event.message);
  json.key("tags").beginObject();
  for (const auto& [name, value] : event.tags) json.key(name).string(value);
  json.endObject();
  json.key("fingerprint").beginArray();
  for (const auto& part : event.fingerprint) json.string(part);
  json.endArray();
  if (event.user) json.key("user").string(*event.user);
  if (event.serverName) json.key("server_name").string(*event.serverName);
  json.key("exceptions").beginArray();
  for (const auto& exception : event.exceptions) {
    json.beginObject().key("type").string(exception.type);
    if (exception.value) json.key("value").string(*exception.value);
    json.key("frames");
    writeFrames(json, exception.frames);
    json.endObject();
  }
  json.endArray();
  json.key("threads").beginArray();
  for (const auto& thread : event.threads) {
    json.beginObject().key("frames");
    writeFrames(json, thread.frames);
    json.endObject();
  }
  json.endArray();
  json.key("debug_images").beginArray();
  for (const auto& image : event.debugImages) json.beginObject().key("code_file").string(image.codeFile).endObject();
  json.endArray();
  json.key("breadcrumbs").beginArray();
  for (const auto& crumb : event.breadcrumbs) {
    json.beginObject().key("category").string(crumb.category).key("level").string(crumb.level);
    if (crumb.message) json.key("message").string(*crumb.message);
    json.key("data").value(JSONValue(crumb.data));
    json.endObject();
  }
  json.endArray();
  json.endObject();
  return std::move(json).str();
}

}  // namespace kw
