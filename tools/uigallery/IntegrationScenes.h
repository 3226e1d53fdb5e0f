#pragma once

#include <vector>

#include "tools/uigallery/SettingsScenes.h"

namespace kw {

// The general pane's integrations block and the webhook connection sheet,
// drawn into docs/screens/settings/integrations.
const std::vector<SettingsGalleryScene>& integrationGalleryScenes();

}  // namespace kw
