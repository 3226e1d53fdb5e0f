#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// Pure functions that turn the store's chat and settings JSON into what the
// pages show or send. They keep no state and never fail.

// The chat timeline items to show, in display order. Kept: tool events that
// carry a correction, system items of tone "character", "memory", "status"
// or "error", and messages of the user or the character that have text.
// Ordered by time ("createdAt" of the item, else of its "message", else 0),
// equal times keeping their order. With a limit, only the last `limit`
// messages stay (none for a limit of 0 or below), matched by the display
// text of their ids, while every system item and tool event stays.
std::vector<JSONValue> nativeBrannockTimelineItems(const std::vector<JSONValue>& items,
                                                   std::optional<std::int64_t> messageLimit = std::nullopt);
// The same without a limit, as the positions in `items` of the items to
// show, in display order: no item is copied.
std::vector<std::size_t> nativeBrannockTimelineOrder(const std::vector<JSONValue>& items);

// The correction of a finished "activity-corrected" tool event whose
// correction holds a non-empty "undoToken"; none otherwise.
std::optional<JSONValue> nativeBrannockCorrection(const JSONValue& item);

struct NativeChatBubblePresentation {
  // The mood-head image beside a reply of the character, relative to the
  // presentation resources; none for anyone else's item.
  std::optional<std::string> moodHeadPath;
  bool operator==(const NativeChatBubblePresentation&) const = default;
};

NativeChatBubblePresentation nativeChatBubblePresentation(const JSONValue& item);

// The integrations pane's sections: the one asked for ("external" or
// "webhook"), else both; "webhook" only when webhooks are available.
std::vector<std::string> nativeIntegrationSections(std::string_view requested, bool webhookAvailable);

// The settings patch of a model-route edit: {"modelRouting": {task: the
// fields "enabled", "provider", "model" and "baseURL" that were given}};
// null for a task that is not one of the seven routes.
JSONValue nativeModelRoutePatch(std::string_view task, const JSONValue::Object& fields);

}  // namespace kw
