// GIO's headers stay out of every file that includes Qt: both use the word
// "signals".
#include "ui/pet/ReduceMotionSetting.h"

#include <gio/gio.h>

namespace kw {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";

}  // namespace

ReduceMotionSetting::ReduceMotionSetting() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return;
  const bool hasKey = g_settings_schema_has_key(schema, kKey);
  g_settings_schema_unref(schema);
  if (hasKey) settings_ = g_settings_new(kSchema);
}

ReduceMotionSetting::~ReduceMotionSetting() {
  if (settings_ != nullptr) g_object_unref(settings_);
}

bool ReduceMotionSetting::reduced() const {
  return settings_ != nullptr && !g_settings_get_boolean(static_cast<GSettings*>(settings_), kKey);
}

}  // namespace kw
