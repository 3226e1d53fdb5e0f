#include "platform/linux/DesktopEntries.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string_view>

namespace kw::platform {
namespace {

constexpr std::string_view desktopSuffix = ".desktop";

GAppInfo* withID(GList* all, const std::string& id) {
  for (GList* item = all; item != nullptr; item = item->next) {
    const char* found = g_app_info_get_id(G_APP_INFO(item->data));
    if (found != nullptr && id == found) return G_APP_INFO(item->data);
  }
  return nullptr;
}

}  // namespace

DesktopEntries::DesktopEntries() : all_(g_app_info_get_all()) {}

DesktopEntries::~DesktopEntries() { g_list_free_full(all_, g_object_unref); }

std::optional<std::string> DesktopEntries::forWMClass(const std::string& wmClass) const {
  if (wmClass.empty()) return std::nullopt;
  for (GList* item = all_; item != nullptr; item = item->next) {
    if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
    auto* info = G_DESKTOP_APP_INFO(item->data);
    const char* startupClass = g_desktop_app_info_get_startup_wm_class(info);
    const char* id = g_app_info_get_id(G_APP_INFO(info));
    if (startupClass != nullptr && id != nullptr && wmClass == startupClass) return std::string(id);
  }
  std::string lower = wmClass;
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  for (const std::string& candidate : {wmClass + std::string(desktopSuffix), lower + std::string(desktopSuffix)}) {
    if (withID(all_, candidate) != nullptr) return candidate;
  }
  return std::nullopt;
}

std::optional<InstalledApplication> DesktopEntries::application(const std::string& id) const {
  if (id.empty()) return std::nullopt;
  GAppInfo* info = withID(all_, id + std::string(desktopSuffix));
  if (info == nullptr) {
    if (const std::optional<std::string> entry = forWMClass(id)) info = withID(all_, *entry);
  }
  if (info == nullptr) return std::nullopt;
  InstalledApplication application;
  if (const char* name = g_app_info_get_name(info)) application.name = name;
  if (GIcon* icon = g_app_info_get_icon(info)) {
    if (gchar* text = g_icon_to_string(icon)) {
      application.icon = text;
      g_free(text);
    }
  }
  if (application.name.empty()) application.name = id;
  return application;
}

}  // namespace kw::platform
