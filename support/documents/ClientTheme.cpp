#include "support/documents/ClientTheme.h"

#include "support/json/JSONRecordReader.h"

namespace kw {
namespace {

std::map<std::string, std::vector<double>> palette(const JSONRecordReader& colors, std::string_view key) {
  std::map<std::string, std::vector<double>> out;
  std::string base = colors.pathOf(key);
  for (const auto& [name, value] : colors.members(key)) {
    out.emplace(name, readJSONNumbers(value, base + "." + name));
  }
  return out;
}

}  // namespace

ClientTheme ClientTheme::decode(const JSONValue& document) {
  JSONRecordReader root(document, "");
  ClientTheme theme;
  theme.schemaVersion = root.integer("schemaVersion");

  JSONRecordReader colors = root.object("colors");
  theme.colors.light = palette(colors, "light");
  theme.colors.dark = palette(colors, "dark");

  JSONRecordReader fonts = root.object("fontSizes");
  theme.fontSizes = {fonts.number("title"), fonts.number("figure"), fonts.number("heading"),     fonts.number("body"),
                     fonts.number("label"), fonts.number("meta"),   fonts.number("brannockName")};

  JSONRecordReader spacing = root.object("spacing");
  theme.spacing = {spacing.number("xs"),   spacing.number("s"),          spacing.number("m"),
                   spacing.number("l"),    spacing.number("xl"),         spacing.number("xxl"),
                   spacing.number("page"), spacing.number("toolbarTop"), spacing.number("titlebar")};

  JSONRecordReader radii = root.object("radii");
  theme.radii = {radii.number("control"), radii.number("container"), radii.number("floating")};

  JSONRecordReader floating = root.object("shadow").object("floating");
  theme.shadow.floating = {floating.numbers("color"), floating.number("radius"), floating.number("y")};

  JSONRecordReader motion = root.object("motion");
  theme.motion.control = motion.number("control");
  theme.motion.navigation = motion.number("navigation");
  theme.motion.data = motion.number("data");
  theme.motion.scene = motion.number("scene");
  theme.motion.sceneEnterDelay = motion.number("sceneEnterDelay");
  theme.motion.detailNavigation = motion.number("detailNavigation");
  theme.motion.curve = motion.numbers("curve");
  theme.motion.pressScale = motion.number("pressScale");
  theme.motion.detailRootOffset = motion.number("detailRootOffset");
  theme.motion.insertionOffset = motion.number("insertionOffset");
  return theme;
}

}  // namespace kw
