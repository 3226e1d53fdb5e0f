#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kelwick/NativeSelfChecks.h"
#include "selfcheck/NativeBackendAppFlow.h"

namespace kw::platform {
class ItemStore;
}

namespace kw {

// The backend-flow run of this program: the command line checked and the
// report folder made at launch, then the run's steps over the program's own
// store, speech output, workbench window and renderer.
class NativeAppBackendFlow final : public NativeBackendAppFlow {
 public:
  // None without a value for --backend-flow-smoke. Throws for input the
  // run refuses, and the file system's error when the report folder exists
  // already or cannot be made (every run needs a new one).
  static std::unique_ptr<NativeBackendAppFlow> make(const std::vector<std::string>& arguments,
                                                    const std::filesystem::path& profile,
                                                    const std::string& keychainService,
                                                    std::function<void()> terminate);

  NativeAppBackendFlow(selfcheck::NativeBackendFlowSetup setup, std::function<void()> terminate);
  ~NativeAppBackendFlow() override;

  bool cleanupRequested() const override;
  Task<void> cleanup() override;
  Task<void> connect(NativeStore& store) override;
  void connectionFailed(std::exception_ptr error) override;
  Task<void> run(NativeStore& store, NativeSpeech& speech, NativeWorkbenchWindow& window,
                 NativePetRendering& renderer) override;

 private:
  class StorePort;
  class ProgramPort;

  selfcheck::NativeBackendAppFlow flow_;
  std::unique_ptr<StorePort> store_;
};

}  // namespace kw
