#include "app/design/BrannockPresentation.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/design/BrannockText.h"
#include "backend/chat/ChatPresenceIntent.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

bool isShownSystemTone(std::string_view tone) {
  return text::isOneOf(tone, {"character", "memory", "status", "error"});
}

// A member's text without a copy; empty when it is no text.
std::string_view textMember(const JSONValue& value, std::string_view key) {
  const JSONValue* member = value.find(key);
  const std::string* text = member ? member->string() : nullptr;
  return text ? std::string_view(*text) : std::string_view();
}

// Whether the item has a message text, without copying it (the rule of
// brannockMessageText).
bool hasMessageText(const JSONValue& source) {
  if (const JSONValue* text = source.find("text"); text && text->isString()) return !text->string()->empty();
  if (const JSONValue* content = source.find("content"); content && content->isString()) {
    return !content->string()->empty();
  }
  return false;
}

bool isShown(const JSONValue& item) {
  const std::string_view kind = textMember(item, "kind");
  if (kind == "tool-event") return nativeBrannockCorrection(item).has_value();
  if (kind == "system") return isShownSystemTone(textMember(item, "tone"));
  const JSONValue& source = brannockMessageSource(item);
  const std::string_view role = textMember(source, "role");
  return (role == "user" || role == "assistant") && hasMessageText(source);
}

bool isMessage(const JSONValue& item) {
  const std::string_view kind = textMember(item, "kind");
  return kind != "system" && kind != "tool-event";
}

double timeOf(const JSONValue& item) {
  std::optional<double> time;
  if (const JSONValue* own = item.find("createdAt"); own && own->isNumber()) {
    time = own->number();
  } else if (const JSONValue* message = item.find("message")) {
    if (const JSONValue* nested = message->find("createdAt"); nested && nested->isNumber()) time = nested->number();
  }
  // A time that is no number (only code can build one) sorts as no time,
  // so that the order stays a strict one.
  if (!time || std::isnan(*time)) return 0;
  return *time;
}

// The display text of a message's id; a missing id reads as a null one.
std::string idText(const JSONValue& item) {
  const JSONValue* id = brannockMessageSource(item).find("id");
  return id ? id->readable() : JSONValue().readable();
}

std::string lowercased(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string result;
  unicode.toUTF8String(result);
  return result;
}

}  // namespace

std::vector<std::size_t> nativeBrannockTimelineOrder(const std::vector<JSONValue>& items) {
  std::vector<std::pair<double, std::size_t>> kept;
  kept.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (isShown(items[i])) kept.emplace_back(timeOf(items[i]), i);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> order;
  order.reserve(kept.size());
  for (const auto& [time, index] : kept) order.push_back(index);
  return order;
}

std::vector<JSONValue> nativeBrannockTimelineItems(const std::vector<JSONValue>& items,
                                                   std::optional<std::int64_t> messageLimit) {
  std::vector<const JSONValue*> kept;
  for (const std::size_t index : nativeBrannockTimelineOrder(items)) kept.push_back(&items[index]);

  std::vector<JSONValue> result;
  result.reserve(kept.size());
  if (!messageLimit) {
    for (const JSONValue* item : kept) result.push_back(*item);
    return result;
  }

  std::vector<const JSONValue*> messages;
  for (const JSONValue* item : kept) {
    if (isMessage(*item)) messages.push_back(item);
  }
  const std::size_t keep =
      *messageLimit <= 0 ? 0 : std::min<std::size_t>(messages.size(), static_cast<std::uint64_t>(*messageLimit));
  std::set<std::string> ids;
  for (std::size_t i = messages.size() - keep; i < messages.size(); ++i) ids.insert(idText(*messages[i]));
  for (const JSONValue* item : kept) {
    if (!isMessage(*item) || ids.count(idText(*item))) result.push_back(*item);
  }
  return result;
}

std::optional<JSONValue> nativeBrannockCorrection(const JSONValue& item) {
  const JSONValue* event = item.find("toolEvent");
  if (!event) return std::nullopt;
  if (event->text("status", "") != "finished" || event->text("effect", "") != "activity-corrected") return std::nullopt;
  const JSONValue* correction = event->find("correction");
  if (!correction || correction->text("undoToken", "").empty()) return std::nullopt;
  return *correction;
}

NativeChatBubblePresentation nativeChatBubblePresentation(const JSONValue& item) {
  const JSONValue& source = brannockMessageSource(item);
  if (source.text("role", "") != "assistant") return {};
  const std::string raw = lowercased(text::trimWhitespacesAndNewlines(source.text("presenceIntent", "")));
  std::string mood(presence::rawValue(presence::intentNamed(raw).value_or(ChatPresenceIntent::neutral)));
  // Two moods have no head of their own and borrow the nearest one.
  if (mood == "menacing") mood = "sulking";
  if (mood == "whining") mood = "hurt";
  return {"images/brannock-sprites/mood-heads/" + mood + ".png"};
}

std::vector<std::string> nativeIntegrationSections(std::string_view requested, bool webhookAvailable) {
  std::vector<std::string> sections;
  if (requested == "external" || requested == "webhook") {
    sections.emplace_back(requested);
  } else {
    sections = {"external", "webhook"};
  }
  if (!webhookAvailable) std::erase(sections, "webhook");
  return sections;
}

JSONValue nativeModelRoutePatch(std::string_view task, const JSONValue::Object& fields) {
  if (!text::isOneOf(task, {"chat", "characterJudge", "sessionSummary", "userProfileReflection", "eventReaction",
                            "activityAnalysis", "activityRecap"})) {
    return JSONValue();
  }
  JSONValue::Object kept;
  for (const auto& [name, value] : fields) {
    if (text::isOneOf(name, {"enabled", "provider", "model", "baseURL"})) kept.emplace(name, value);
  }
  JSONValue::Object routing;
  routing.emplace(std::string(task), JSONValue(std::move(kept)));
  JSONValue::Object patch;
  patch.emplace("modelRouting", JSONValue(std::move(routing)));
  return JSONValue(std::move(patch));
}

}  // namespace kw
