#pragma once

#include <memory>

#include "platform/PageReader.h"

namespace kw::platform {

class LoopbackPageProxy;

// The pages of "browser" reads in Qt WebEngine: each read gets an
// off-the-record profile of its own and a 1280 × 900 view that is never
// shown. All of a page's traffic goes through a loopback proxy of ours
// that judges every host with `vet` (Chromium's implicit loopback bypass
// removed); the profile's interceptor lets only http, https, data and blob
// requests through, and WebRTC uses public interfaces only.
//
// Chromium takes its proxy from the command line once per process, when
// its first page is made: the reader starts its proxy then, so nothing
// else in the process may make a web page before it, and one reader serves
// the whole process. Main thread only.
class WebEnginePageReader final : public PageReader {
 public:
  explicit WebEnginePageReader(Vet vet);
  ~WebEnginePageReader() override;

  std::unique_ptr<WebPage> open(WebPage::Events events) override;

 private:
  Vet vet_;
  std::shared_ptr<LoopbackPageProxy> proxy_;
};

}  // namespace kw::platform
