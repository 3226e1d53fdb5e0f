#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The seven AI tasks the backend runs for the user, in the order every view
// lists them. A routing patch names only these ids.
std::span<const std::string_view> nativeModelRouteTasks() noexcept;

// The task's title in the current interface language; an id outside the
// task table is its own title.
std::string nativeModelRouteTitle(std::string_view task);

// A provider id's display name (fixed English names, never translated); an
// id outside the table, or an empty one, comes back unchanged.
std::string nativeModelRouteProviderTitle(std::string_view provider);

// The provider ids offered for a route: all eight in table order, or only
// the hosted service in the Steam realm.
std::span<const std::string_view> nativeModelRouteProviders(bool steam) noexcept;

// One line naming the connection a task uses: the route's own provider and
// model when `route` names an enabled entry of "modelRouting", else the
// default "aiProvider" and "aiModel"; the non-empty ones of provider title
// and model joined by " · ", or "未连接" when both are empty.
std::string nativeAIConnectionSummary(const JSONValue& settings, std::optional<std::string_view> route = std::nullopt);

// The product's privacy-policy page (https), a build setting. Empty where
// the build names none: callers then show no link.
std::string_view nativePrivacyPolicyURL() noexcept;

}  // namespace kw
