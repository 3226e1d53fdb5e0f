// A capture sampler in a process of its own, for the kill table: "submit"
// buffers one screen fact with its screenshot and sends it, stopping at the
// point named; "recover" builds the sampler over the same folder and runs
// one step.

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/sensing/NativeCaptureImage.h"
#include "features/sensing/NativeScreenCaptureSampler.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"

namespace {

using namespace kw;

[[noreturn]] void stopHere(const char* point) {
  std::cout << point << std::endl;
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: kw_capture_sampler_probe submit|recover ENDPOINT FOLDER STOP\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string stop = argv[4];
  const std::filesystem::path folder = argv[3];
  const BackendBinding binding = BackendBinding::make(argv[2], "srv_fake", "acct_fake", "dev_fake", "gen_1");
  auto client = BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr);
  auto session = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
  ManualExecutor executor;
  auto run = [&](Task<void> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntil([&] { return handle.isDone(); });
    handle.get();
  };

  NativeScreenCaptureSampler::Backend backend = NativeScreenCaptureSampler::Backend::of(session);
  auto submit = backend.submit;
  backend.submit = [submit, stop](ScreenCaptureBatch batch) -> Task<ScreenCaptureReceipt> {
    // The id is journaled before the submission is called.
    if (stop == "journaled") stopHere("journaled");
    ScreenCaptureReceipt receipt = co_await submit(std::move(batch));
    if (stop == "received") stopHere("received");
    co_return receipt;
  };
  try {
    auto artifacts = std::make_shared<NativeCaptureArtifactStore>(folder / "artifacts", binding);
    NativeScreenCaptureSampler sampler(
        executor, backend, folder, 15, artifacts, "standard", 3, [] { return false; },
        [mode]() -> Task<std::shared_ptr<NativeCapturedScreen>> {
          NativeImage image{2, 2, false, std::vector<std::uint8_t>(16, 120)};
          auto screen = std::make_shared<NativeCapturedScreen>();
          screen->text = mode == "submit" ? "Plan for the week" : "Notes after the restart";
          screen->visualHash = mode == "submit" ? "00000000000000ff" : "ff00000000000000";
          screen->png = nativePNG(image.view());
          co_return screen;
        });
    const std::int64_t now = 1'700'000'000'000;
    if (mode == "submit") {
      run(sampler.sample(now, 0.2, {}));
      std::cout << "buffered" << std::endl;
      run(sampler.prepareForTransfer(now));
      std::cout << "sent" << std::endl;
      return 0;
    }
    if (mode == "recover") {
      run(sampler.sample(now + 30'000, 0.2, {}));
      std::cout << "left " << sampler.pendingOperationIDs().size() << std::endl;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_capture_sampler_probe: " << e.what() << "\n";
    return 1;
  }
  return 2;
}
