#include "app/shell/NativeWindowPolicy.h"

#include <algorithm>
#include <cmath>

#include "support/documents/ClientData.h"

namespace kw {

namespace {

double intersectionArea(const NativeRect& a, const NativeRect& b) {
  const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  if (width <= 0 || height <= 0) return 0;
  return width * height;
}

double centreDistance(const NativeRect& a, const NativeRect& b) {
  return std::hypot(a.midX() - b.midX(), a.midY() - b.midY());
}

bool empty(const NativeRect& rect) { return rect.width <= 0 || rect.height <= 0; }

// Keeps [low, high] with `low` winning an empty range.
double clampLowWins(double value, double low, double high) {
  return std::min(std::max(low, high), std::max(low, value));
}

const JSONValue* member(const JSONValue::Object& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &found->second;
}

std::optional<std::string> text(const JSONValue::Object& object, std::string_view key) {
  const JSONValue* value = member(object, key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

// A build value that is present and not null, as it is.
std::optional<JSONValue> present(const JSONValue::Object& object, std::string_view key) {
  const JSONValue* value = member(object, key);
  if (value == nullptr || value->isNull()) return std::nullopt;
  return *value;
}

}  // namespace

std::string NativeWindowPolicy::startup(bool quiet, bool login, bool onboardingComplete, bool openWorkspaceOnLaunch) {
  if (quiet || login) return "quiet";
  if (openWorkspaceOnLaunch || !onboardingComplete) return "workspace";
  return "pet-only";
}

bool NativeWindowPolicy::startupPetVisible(const std::string& startup, bool onboardingComplete, bool brannockVisible) {
  if (startup == "quiet") return false;
  if (startup == "pet-only") return brannockVisible;
  return !onboardingComplete || brannockVisible;
}

bool NativeWindowPolicy::acceptsMouse(std::uint8_t alpha, bool controls, bool dragging, bool input) {
  return controls || dragging || input || alpha >= alphaThreshold;
}

bool NativeWindowPolicy::continuesDrag(bool dragging, NativePoint start, NativePoint current) {
  return dragging || std::hypot(current.x - start.x, current.y - start.y) > dragSlopPoints;
}

bool NativeWindowPolicy::speechBubbleAcceptsMouse(NativePoint point, const NativeRect& bubble) {
  if (empty(bubble)) return false;
  return point.x >= bubble.x && point.x < bubble.x + bubble.width && point.y >= bubble.y &&
         point.y < bubble.y + bubble.height;
}

bool NativeWindowPolicy::speechBubbleOpensChat(bool bondStage, bool agentWaiting, bool capabilityOffer) {
  return !bondStage && !agentWaiting && !capabilityOffer;
}

bool NativeWindowPolicy::shouldFinishPlaybackImmediately(bool petVisible, bool speechAccepted) {
  return !(petVisible && speechAccepted);
}

int NativeWindowPolicy::adaptiveRenderFPS(bool visible, bool speaking, bool interacting, bool resting) {
  if (!visible) return 0;
  if (speaking || interacting) return 60;
  if (resting) return restingRenderFPS;
  return 30;
}

std::optional<NativeRect> NativeWindowPolicy::screen(const NativeRect& frame, const std::vector<NativeRect>& screens) {
  if (screens.empty()) return std::nullopt;
  const NativeRect* best = &screens.front();
  for (std::size_t index = 1; index < screens.size(); ++index) {
    const NativeRect& candidate = screens[index];
    const double bestArea = intersectionArea(frame, *best);
    const double area = intersectionArea(frame, candidate);
    if (area != bestArea) {
      if (area > bestArea) best = &candidate;
    } else if (centreDistance(candidate, frame) < centreDistance(*best, frame)) {
      best = &candidate;
    }
  }
  return *best;
}

NativeRect NativeWindowPolicy::constrain(const NativeRect& frame, const std::vector<NativeRect>& screens) {
  const auto chosen = screen(frame, screens);
  if (!chosen) return frame;
  const double width = std::min(frame.width, chosen->width);
  const double height = std::min(frame.height, chosen->height);
  const double x = std::min(std::max(frame.x, chosen->x), chosen->x + chosen->width - width);
  const double y = std::min(std::max(frame.y, chosen->y), chosen->y + chosen->height - height);
  return {x, y, width, height};
}

NativeRect NativeWindowPolicy::constrainPet(const NativeRect& frame, const NativeRect& content,
                                            const std::vector<NativeRect>& screens) {
  if (empty(content)) return constrain(frame, screens);
  const auto chosen = screen(frame, screens);
  if (!chosen) return frame;
  const double x =
      clampLowWins(frame.x, chosen->x - content.x, chosen->x + chosen->width - (content.x + content.width));
  const double y =
      clampLowWins(frame.y, chosen->y - content.y, chosen->y + chosen->height - (content.y + content.height));
  return {x, y, frame.width, frame.height};
}

NativeRect NativeWindowPolicy::unionRect(const NativeRect& a, const NativeRect& b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  const double x = std::min(a.x, b.x);
  const double y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

std::optional<std::string> NativeWindowPolicy::placement(const NativeRect& model, const NativeRect& visibleFrame) {
  if (empty(model) || empty(visibleFrame)) return std::nullopt;
  const double left = std::abs(model.x - visibleFrame.x);
  const double right = std::abs(visibleFrame.x + visibleFrame.width - (model.x + model.width));
  if (std::min(left, right) > 24) return std::nullopt;
  const std::string side = left <= right ? "left" : "right";
  if (std::abs(model.y - visibleFrame.y) <= 24) return "corner_" + side;
  return side;
}

std::optional<std::string> NativeWindowPolicy::touchReaction(const std::optional<std::string>& mood,
                                                             const std::optional<std::string>&,
                                                             const NativePetPolicyRules& rules) {
  const std::string name = mood.value_or("");
  const auto& moods = rules.touch.tapReactionMoods;
  if (std::find(moods.begin(), moods.end(), name) != moods.end()) return "tap";
  if (!mood) return "look_away";
  if (name == "proud") return "proud";
  if (name == "anxious" || name == "melancholy") return "soften";
  if (name == "tired") return "slow_blink";
  if (name == "sulking" || name == "hurt" || name == "angry") return std::nullopt;
  return "look_away";
}

JSONValue NativeWindowPolicy::touchDestination(NativePoint center, const NativeRect& visibleFrame,
                                               bool changedDisplay) {
  if (changedDisplay) return JSONValue::Object{{"kind", "other_display"}};
  if (empty(visibleFrame)) return JSONValue::Object{{"kind", "center"}};
  const double fx = (center.x - visibleFrame.x) / visibleFrame.width;
  const double fy = (center.y - visibleFrame.y) / visibleFrame.height;
  std::optional<std::string> horizontal;
  std::optional<std::string> vertical;
  if (fx < 0.2) horizontal = "left";
  if (fx > 0.8) horizontal = "right";
  if (fy < 0.2) vertical = "bottom";
  if (fy > 0.8) vertical = "top";
  if (horizontal && vertical) return JSONValue::Object{{"kind", "corner"}, {"side", *vertical + "_" + *horizontal}};
  if (horizontal || vertical)
    return JSONValue::Object{{"kind", "edge"}, {"side", horizontal ? *horizontal : *vertical}};
  return JSONValue::Object{{"kind", "center"}};
}

JSONValue NativeWindowPolicy::appInfo(const JSONValue::Object& bundle, const JSONValue& build, bool isPackaged,
                                      const std::string& arch, const JSONValue& updater) {
  static const JSONValue::Object none;
  const JSONValue::Object& manifest = build.isObject() ? build.dictionary() : none;
  const std::string distribution =
      text(bundle, "KelwickDistribution").value_or(text(manifest, "distribution").value_or("local"));
  // A word that names no edition describes a build outside the registry:
  // neither self-hosted nor updated.
  std::optional<DistributionCapabilities> edition;
  try {
    edition = ClientData::distribution().resolve(ClientPlatform::macos, distribution);
  } catch (const std::exception&) {
  }
  const bool selfHosted = edition && edition->selfHosted;
  const DistributionUpdater updaterKind = edition ? edition->updater : DistributionUpdater::none;

  JSONValue::Object info;
  info["appName"] =
      text(bundle, "CFBundleDisplayName").value_or(text(bundle, "CFBundleName").value_or("Kelwick Native"));
  info["name"] = "Kelwick Native";
  info["version"] = text(bundle, "CFBundleShortVersionString").value_or(text(manifest, "version").value_or("0.1.0"));
  info["platform"] = "linux";
  info["arch"] = arch;
  info["isPackaged"] = isPackaged;
  info["native"] = true;
  info["distribution"] = distribution;
  info["releaseChannel"] =
      present(manifest, "releaseChannel").value_or(JSONValue(selfHosted ? "local" : "development"));
  info["releaseAudience"] = present(manifest, "releaseAudience").value_or(JSONValue(selfHosted ? "local" : "internal"));
  switch (updaterKind) {
    case DistributionUpdater::selfupdate: {
      const JSONValue* supported = updater.isObject() ? updater.find("supported") : nullptr;
      info["updatePolicy"] = text(manifest, "updatePolicy").value_or("auto");
      info["updateStatus"] = supported != nullptr && supported->boolean() == true ? "enabled" : "not-configured";
      info["updaterChannel"] = text(manifest, "releaseChannel") == "production" ? "latest" : "dev";
      break;
    }
    case DistributionUpdater::steam:
      info["updatePolicy"] = "manual";
      info["updateStatus"] = "manual";
      info["updaterChannel"] = nullptr;
      break;
    case DistributionUpdater::store:
      info["updatePolicy"] = "app-store";
      info["updateStatus"] = "app-store";
      info["updaterChannel"] = nullptr;
      break;
    case DistributionUpdater::none:
      info["updatePolicy"] = text(manifest, "updatePolicy").value_or("none");
      info["updateStatus"] = "disabled";
      info["updaterChannel"] = nullptr;
      break;
  }
  const auto feed = text(bundle, "KelwickUpdateFeed");
  info["updateBaseUrl"] = feed ? JSONValue(*feed) : JSONValue();
  const auto commit = text(manifest, "commitSha");
  info["commitSha"] = commit ? JSONValue(*commit) : JSONValue();
  info["shortCommitSha"] = commit ? JSONValue(commit->substr(0, 7)) : JSONValue();
  info["buildTime"] = present(manifest, "buildTime").value_or(JSONValue());
  info["ciRunId"] = present(manifest, "ciRunId").value_or(JSONValue());
  info["dirty"] = present(manifest, "dirty").value_or(JSONValue(!isPackaged));
  info["crashReportingEnabled"] = false;
  // The about pane shows it after the version: text as it stands, or a
  // whole number in decimal; anything else leaves the short version line.
  if (const JSONValue* buildNumber = member(manifest, "buildNumber")) {
    if (buildNumber->string() != nullptr && !buildNumber->string()->empty()) {
      info["buildNumber"] = *buildNumber->string();
    } else if (const auto number = buildNumber->number();
               number && *number >= 0 && *number <= 9007199254740991.0 && *number == std::floor(*number)) {
      info["buildNumber"] = std::to_string(static_cast<std::int64_t>(*number));
    }
  }
  return info;
}

std::string NativeCoaxTapState::tap(double now, const std::optional<std::string>& relationshipStyle,
                                    const NativePetPolicyRules& rules) {
  if (wonAt) {
    if (now - *wonAt < wonSpan) {
      lastTap = now;
      return "coax_step";
    }
    reset();
  } else if (lastTap && now - *lastTap >= idleSpan) {
    reset();
  }
  lastTap = now;
  tapCount += 1;
  const auto step = rules.coaxStep(relationshipStyle, tapCount);
  turn = step.turn;
  if (step.turn && *step.turn == 0) {
    wonAt = now;
    return "coax_won";
  }
  return step.outcome.value_or("coax_step");
}

void NativeCoaxTapState::reset() {
  wonAt.reset();
  requested = false;
  tapCount = 0;
}

}  // namespace kw
