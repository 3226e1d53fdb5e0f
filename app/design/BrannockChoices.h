#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/design/BrannockTokens.h"
#include "app/design/NativeMotion.h"

namespace kw {

// The choice and entry controls: the value picker, the segmented control,
// the input field's style and border, and the disclosure group's header.
// Sizes in points.

// The text a value shows when no option names it: a text as itself, numbers
// in their shortest form that reads back the same ("1.0" for a whole
// double, "0.05", "42" for an integer), true and false as such.
std::string brannockTextForm(const std::string& value);
std::string brannockTextForm(double value);
std::string brannockTextForm(std::int64_t value);
std::string brannockTextForm(bool value);

template <class Value>
struct BrannockPickerOption {
  Value value;
  std::string label;
};

template <class Value>
struct BrannockPickerItem {
  Value value;
  std::string label;
  bool checked = false;
  bool operator==(const BrannockPickerItem&) const = default;
};

struct BrannockPickerLook {
  BrannockColor title;
  BrannockColor chevron;
  BrannockColor background;
  bool operator==(const BrannockPickerLook&) const = default;
};

// A compact menu button showing the current choice of a list of labelled
// values. The values are compared with ==; callers pass distinct values.
template <class Value>
struct BrannockValuePicker {
  using Option = BrannockPickerOption<Value>;
  using Item = BrannockPickerItem<Value>;

  // The label of the first option equal to the selection, else the
  // selection's own text form.
  static std::string selectedTitle(const Value& selection, const std::vector<Option>& options) {
    for (const auto& option : options) {
      if (option.value == selection) return option.label;
    }
    return brannockTextForm(selection);
  }

  // The menu's items: a selection that no option holds comes first, under
  // its selected title, so the menu always marks the current value; then
  // every option in order. Items equal to the selection are checked.
  static std::vector<Item> menuItems(const Value& selection, const std::vector<Option>& options) {
    std::vector<Item> items;
    bool listed = false;
    for (const auto& option : options) listed = listed || option.value == selection;
    if (!listed) items.push_back({selection, selectedTitle(selection, options), true});
    for (const auto& option : options) items.push_back({option.value, option.label, option.value == selection});
    return items;
  }

  // The trigger: the title in ink (secondary when disabled), the chevron
  // always secondary, the hover fill only while enabled.
  static BrannockPickerLook look(bool enabled, bool hovered);
};

// Outside the template, so every value type shares one definition.
BrannockPickerLook brannockPickerLook(bool enabled, bool hovered);

template <class Value>
BrannockPickerLook BrannockValuePicker<Value>::look(bool enabled, bool hovered) {
  return brannockPickerLook(enabled, hovered);
}

struct BrannockSegmentOption {
  std::string id;
  std::string title;
};

struct BrannockSegment {
  std::string id;
  std::string title;
  std::string identifier;  // the accessibility identifier (objectName)
  bool selected = false;
  BrannockColor titleColor;
  BrannockColor background;
  bool operator==(const BrannockSegment&) const = default;
};

// A row of text segments; the one whose id equals the selection is raised
// as a surface tile on the inset track. A selection matching no id leaves
// every segment plain.
struct BrannockSegmentedControl {
  static std::vector<BrannockSegment> segments(std::string_view selection,
                                               const std::vector<BrannockSegmentOption>& options,
                                               std::string_view identifierPrefix);
  static constexpr double segmentMinHeight = 36;
};

struct BrannockStroke {
  BrannockColor color;
  double width = 0;
  bool operator==(const BrannockStroke&) const = default;
};

// The outline of an input field, centred on its edge: 1.5 points of the
// focus ring colour while the field has keyboard focus, else 1 point of the
// control border.
struct BrannockInputBorder {
  static BrannockStroke stroke(bool focused);
};

// The collapsible group's header: a full-width quiet button whose chevron
// points right when collapsed and down when expanded, turning with the
// control motion.
struct BrannockDisclosureStyle {
  // Degrees, clockwise.
  static double chevronRotation(bool expanded) { return expanded ? 90 : 0; }
  static constexpr NativeMotion::Kind chevronMotion = NativeMotion::Kind::control;
  // The header's accessibility value: the catalog's "展开" while expanded,
  // "收起" while collapsed, in `language`.
  static std::string accessibilityValue(bool expanded, std::string_view language);
};

}  // namespace kw
