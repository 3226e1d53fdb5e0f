#pragma once

#include <deque>
#include <filesystem>
#include <mutex>

#include "services/CrashReporter.h"

namespace kw {

// The crash and error reporter of this platform: every event, after the
// scrubbing hook, is spooled as one JSON file into a private folder (the
// profile's logs folder, "crash-reports"), where the diagnostics export and
// a later upload find it. An uncaught exception is written the same way
// before the program ends.
class SpoolCrashReporter final : public CrashReporter {
 public:
  explicit SpoolCrashReporter(std::filesystem::path folder);
  ~SpoolCrashReporter() override;

  void start(CrashReporterOptions options) override;
  void captureMessage(const std::string& text, const std::string& level, const std::map<std::string, std::string>& tags,
                      const std::vector<std::string>& fingerprint) override;
  void addBreadcrumb(CrashBreadcrumb breadcrumb) override;

  const std::filesystem::path& folder() const noexcept { return folder_; }
  // The JSON form of an event as spooled.
  static std::string encode(const CrashEvent& event, const CrashReporterOptions& options);

 private:
  void send(CrashEvent event);
  static void onTerminate();

  std::filesystem::path folder_;
  std::mutex lock_;
  CrashReporterOptions options_;
  bool started_ = false;
  std::deque<CrashBreadcrumb> breadcrumbs_;
};

}  // namespace kw
