#include "platform/linux/DesktopTitleBarAction.h"

#include <gio/gio.h>

namespace kw::platform {

std::optional<std::string> readDoubleClickTitleBarAction() {
  static constexpr char kSchema[] = "org.gnome.desktop.wm.preferences";
  static constexpr char kKey[] = "action-double-click-titlebar";
  // g_settings_new aborts the process for a schema that is not installed,
  // so the schema is looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return std::nullopt;
  std::optional<std::string> result;
  if (g_settings_schema_has_key(schema, kKey)) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    GVariant* value = g_settings_get_value(settings, kKey);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) result = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return result;
}

}  // namespace kw::platform
