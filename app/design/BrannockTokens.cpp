#include "app/design/BrannockTokens.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/documents/ClientData.h"

namespace kw {

namespace {

const kw::ClientTheme& theme() { return kw::ClientData::theme(); }

BrannockColor colorOf(const std::vector<double>& components, std::string_view name) {
  if (components.size() != 4) {
    std::fprintf(stderr, "client-data/theme.json: colour \"%.*s\" needs four components\n",
                 static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return {components[0], components[1], components[2], components[3]};
}

}  // namespace

BrannockColor BrannockTheme::named(std::string_view name) {
  const auto& light = theme().colors.light;
  auto found = light.find(std::string(name));
  if (found == light.end()) {
    std::fprintf(stderr, "client-data/theme.json: no colour \"%.*s\"\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return colorOf(found->second, name);
}

double BrannockSpace::xs() { return theme().spacing.xs; }
double BrannockSpace::s() { return theme().spacing.s; }
double BrannockSpace::m() { return theme().spacing.m; }
double BrannockSpace::l() { return theme().spacing.l; }
double BrannockSpace::xl() { return theme().spacing.xl; }

double BrannockRadius::control() { return theme().radii.control; }
double BrannockRadius::floating() { return theme().radii.floating; }

double BrannockType::body() { return theme().fontSizes.body; }
double BrannockType::meta() { return theme().fontSizes.meta; }

BrannockShadow BrannockShadow::floating() {
  const auto& shadow = theme().shadow.floating;
  return {colorOf(shadow.color, "shadow.floating"), shadow.radius, shadow.y};
}

}  // namespace kw
