#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/kelwick/NativeAppDelegate.h"
#include "support/log/NativeRuntimeLog.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {

// The inputs of a delegate over a profile folder and a presentation folder
// holding the character's rules, with renderers the test controls: each new
// one goes to `made` when given.
inline NativeShellInputs delegateInputs(const std::filesystem::path& profile, const std::filesystem::path& presentation,
                                        std::shared_ptr<MinimalRenderer>* made = nullptr) {
  NativeShellInputs inputs;
  inputs.app.connection.profileRoot = profile;
  inputs.app.connection.keychainService = "vantrel.kelwick.test";
  inputs.app.helpers.presentationRoot = presentation;
  inputs.app.helpers.resources = {"tolvar_ondi_native", std::string(64, 'a'), presentation};
  inputs.renderer = [made](const NativeRect& frame, const NativePresentationResources&) {
    auto renderer = std::make_shared<MinimalRenderer>();
    renderer->frame = {0, 0, frame.width, frame.height};
    if (made != nullptr) *made = renderer;
    return renderer;
  };
  return inputs;
}

// Copies the character's rules from the source tree's `resources` into a
// presentation folder, as the runtime staging does.
inline void copyPetBodyRules(const std::filesystem::path& resources, const std::filesystem::path& presentation) {
  std::filesystem::create_directories(presentation / "pet-body");
  std::filesystem::copy_file(resources / "pet-body" / "pet-body.json", presentation / "pet-body" / "pet-body.json",
                             std::filesystem::copy_options::overwrite_existing);
}

// Runs the event loop until it ends (its status) or `until` holds (none),
// for at most `timeoutMs` when that is positive.
inline std::optional<int> pumpEvents(const std::function<bool()>& until, int timeoutMs = 0) {
  QTimer poll;
  QTimer deadline;
  if (until) {
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (until()) QCoreApplication::exit(-1);
    });
    poll.start(5);
  }
  if (timeoutMs > 0) {
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    deadline.start(timeoutMs);
  }
  const int result = QApplication::exec();
  NativeRuntimeLog::flush();
  if (result == -1) return std::nullopt;
  return result;
}

}  // namespace kw::testing
