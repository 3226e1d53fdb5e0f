#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "store/navigation/RawValue.h"

namespace kw {

// The tabs of the workbench window. `review` is only ever asked for: the
// navigation model turns it into `todo`.
enum class NativeWorkbenchTab : std::uint8_t { todo, brannock, review };

// The tabs that get a button, in order; `review` has none.
inline constexpr std::array<NativeWorkbenchTab, 2> workbenchTabButtons = {NativeWorkbenchTab::todo,
                                                                          NativeWorkbenchTab::brannock};

constexpr std::string_view rawValue(NativeWorkbenchTab tab) noexcept {
  switch (tab) {
    case NativeWorkbenchTab::todo:
      return "todo";
    case NativeWorkbenchTab::brannock:
      return "brannock";
    case NativeWorkbenchTab::review:
      return "review";
  }
  return "todo";
}

// The tab of exactly that name ("--tab brannock"); none for any other text.
constexpr std::optional<NativeWorkbenchTab> nativeWorkbenchTab(std::string_view rawValue) noexcept {
  constexpr std::array<NativeWorkbenchTab, 3> tabs = {NativeWorkbenchTab::todo, NativeWorkbenchTab::brannock,
                                                      NativeWorkbenchTab::review};
  return caseNamed(tabs, rawValue);
}

}  // namespace kw
