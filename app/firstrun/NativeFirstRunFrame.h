#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/firstrun/NativeFirstRunPose.h"
#include "store/NativeFirstRunStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/base/ObserverList.h"

namespace kw {

// The rules of the frame every first-run page sits in; the view draws what
// they give.
namespace NativeFirstRunFrameRules {

enum class Dot { done, current, empty };
// Dots before the pose's step are done, its own is current, later ones empty.
std::array<Dot, 5> progressDots(NativeFirstRunPose pose) noexcept;

struct Language {
  std::string_view identifier;
  // Shown as it stands in every interface language.
  std::string_view label;
};
inline constexpr std::array<Language, 3> languages{{{"zh-CN", "中文"}, {"en-US", "English"}, {"ja-JP", "日本語"}}};
// Only the greeting offers the choice of language (and the voice button).
bool showsLanguageChoice(NativeFirstRunPose pose) noexcept;

// The character's head size on a page `width` wide: 0.18 of it, at most 86.
double headSize(double width) noexcept;

// The bubble waits, with its typing dots and smaller lines, while the
// move-in has no welcome line yet.
bool bubbleWaiting(NativeFirstRunPose pose, const NativeFirstRunReading& store);
double lineFontSize(bool waiting) noexcept;
// The bubble's right padding: room for the voice button on the greeting.
double bubbleTrailingPadding(NativeFirstRunPose pose) noexcept;
// How far typing dot `index` rises at `seconds`: once in the first half of
// a 1.3 s cycle, each dot 0.13 s after the one before; still with reduced
// motion.
double typingDotLift(int index, double seconds, bool reduceMotion) noexcept;

// The result a step is closed with when the page's pose changes.
std::string_view stepResult(const NativeFirstRunReading& store) noexcept;
// The result the last step is closed with when the frame leaves the screen.
std::string_view closingResult(NativeFirstRunPose pose, const NativeFirstRunReading& store) noexcept;
// The key of the welcome task: the shown welcome's id on the move-in pose.
std::optional<std::string> welcomeTaskKey(NativeFirstRunPose pose, const NativeFirstRunReading& store);

}  // namespace NativeFirstRunFrameRules

// What the frame does beside drawing: the step analytics on appearance,
// pose change and disappearance, and the task that tells the store the
// welcome line was seen, restarted whenever its key changes and cancelled
// when the frame leaves. Main executor only.
class NativeFirstRunFrameModel {
 public:
  NativeFirstRunFrameModel(NativeFirstRunStore& store, Executor& main);
  ~NativeFirstRunFrameModel();
  NativeFirstRunFrameModel(const NativeFirstRunFrameModel&) = delete;
  NativeFirstRunFrameModel& operator=(const NativeFirstRunFrameModel&) = delete;

  void appear(NativeFirstRunPose pose);
  // Nothing when the pose is the one shown.
  void setPose(NativeFirstRunPose pose);
  void disappear();

  bool visible() const noexcept { return visible_; }
  NativeFirstRunPose pose() const noexcept { return pose_; }

  // The language buttons and the voice button.
  void selectLanguage(std::string_view identifier);
  void playVoice();

 private:
  void followWelcome();

  NativeFirstRunStore& store_;
  Executor& main_;
  NativeFirstRunPose pose_ = NativeFirstRunPose::meeting;
  bool visible_ = false;
  std::optional<std::string> welcomeKey_;
  std::optional<TaskHandle<void>> welcomeTask_;
  ObserverSubscription storeSubscription_;
  bool followPosted_ = false;
  Liveness liveness_;
};

}  // namespace kw
