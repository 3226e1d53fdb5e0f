#pragma once

#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The self-update wrapper of the hosted editions. This platform has no
// self-update framework: every edition is updated by its package manager,
// its store client or a new installation, so the state says "disabled" and
// the wrapper refuses every action with the way this edition is updated.
class NativeUpdater {
 public:
  // `distribution` is the build's edition word ("direct", "steam", ...).
  explicit NativeUpdater(std::string distribution);

  // {"supported": false, "status": "disabled", "distribution": the word}.
  const JSONValue& state() const noexcept { return state_; }

  // "app.update.status" answers the state. Any other name (a check or an
  // install) throws NativeError with the catalog text that says how this
  // edition is updated: through Steam in the Steam edition, by
  // reinstalling otherwise; in the current interface language.
  JSONValue invoke(std::string_view name) const;

  static constexpr std::string_view steamText = "此版本由 Steam 更新。";
  static constexpr std::string_view reinstallText =
      "此本地评估包通过重新安装更新；Direct 分发包使用已签名的原生更新源。";

 private:
  JSONValue state_;
  bool steamEdition_ = false;
};

}  // namespace kw
