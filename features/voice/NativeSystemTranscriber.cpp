#include "features/voice/NativeSystemTranscriber.h"

#include "support/async/Cancellation.h"
#include "support/base/NativeError.h"

namespace kw {

kw::Task<std::string> NativeSystemTranscriber::transcribe(std::filesystem::path, std::string) {
  co_await kw::checkCancellation();
  throw NativeError("on_device_transcription_unavailable", "on_device_transcription_unavailable");
}

}  // namespace kw
