#include "features/transfer/NativeLegacyFailure.h"

#include "services/NativeFailureReport.h"

namespace kw {

void recordLegacyCleanupFailure(int error, const char* stage) {
  recordLegacyCleanupFailure(std::make_exception_ptr(std::system_error(error, std::generic_category())), stage);
}

void recordLegacyCleanupFailure(const std::exception_ptr& error, const char* stage) {
  NativeFailureReport::record("legacy_export_cleanup_failed", error, stage, "warn", true);
}

}  // namespace kw
