#pragma once

#include <optional>
#include <string>
#include <variant>

namespace kw {

// One correction of the activity ledger as the user made it. The values are
// as given: the session checks them (and trims the names) when it builds the
// correction's body.
namespace ActivityEdit {

struct SetMattersEnabled {
  bool enabled = false;
};
struct SetMatterCompleted {
  std::string id;
  bool completed = false;
};
struct RenameMatter {
  std::string id;
  std::string name;
};
struct MoveMatterCard {
  std::string id;
  std::optional<std::string> matterId;  // none: out of every matter
};
struct MergeMatters {
  std::string sourceId;
  std::string targetId;
};
struct UndoMatterMerge {
  std::string operationId;  // the merge's
};
struct RenameWorkline {
  std::string id;
  std::string name;
};
struct MoveCard {
  std::string id;
  std::optional<std::string> worklineId;  // none: out of every workline
};
struct HideCard {
  std::string id;
};
struct RemoveWindow {
  std::string id;
  std::string mode;  // "delete" or "exclude"
};

}  // namespace ActivityEdit

using NativeActivityEdit =
    std::variant<ActivityEdit::SetMattersEnabled, ActivityEdit::SetMatterCompleted, ActivityEdit::RenameMatter,
                 ActivityEdit::MoveMatterCard, ActivityEdit::MergeMatters, ActivityEdit::UndoMatterMerge,
                 ActivityEdit::RenameWorkline, ActivityEdit::MoveCard, ActivityEdit::HideCard,
                 ActivityEdit::RemoveWindow>;

}  // namespace kw
