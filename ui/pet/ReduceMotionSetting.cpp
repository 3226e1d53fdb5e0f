// GIO's headers stay out of every file that includes Qt: both use the word
// "signals".
#include "ui/pet/ReduceMotionSetting.h"

#include <gio/gio.h>

#include <utility>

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
  if (settings_ == nullptr) return;
  if (handler_ != 0) g_signal_handler_disconnect(settings_, handler_);
  g_object_unref(settings_);
}

bool ReduceMotionSetting::reduced() const {
  return settings_ != nullptr && !g_settings_get_boolean(static_cast<GSettings*>(settings_), kKey);
}

void ReduceMotionSetting::onChange(std::function<void(bool reduced)> changed) {
  changed_ = std::move(changed);
  if (settings_ == nullptr || handler_ != 0) return;
  handler_ = g_signal_connect(settings_, "changed::enable-animations", G_CALLBACK(&ReduceMotionSetting::notify), this);
  // GSettings reports changes only of keys read since a handler was
  // connected.
  (void)reduced();
}

void ReduceMotionSetting::notify(void* /*settings*/, const char* /*key*/, void* self) {
  auto* setting = static_cast<ReduceMotionSetting*>(self);
  if (setting->changed_) setting->changed_(setting->reduced());
}

}  // namespace kw
