#include "app/design/BrannockSettingsRows.h"

namespace kw {

BrannockSettingsRowLook BrannockSettingsRow::look(std::string_view detail) {
  return {!detail.empty(), BrannockTheme::ink(), BrannockTheme::secondary()};
}

}  // namespace kw
