// GNOME's animation switch as the character's reduce-motion setting, on
// GSettings' in-memory backend (never the user's own settings).
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>

#include "ui/pet/ReduceMotionSetting.h"

namespace kw {

namespace {

TEST(ReduceMotionSetting, FollowsEnableAnimations) {
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(g_settings_schema_source_get_default(), "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) GTEST_SKIP() << "the GNOME interface schema is not installed";
  g_settings_schema_unref(schema);
  ReduceMotionSetting setting;
  EXPECT_FALSE(setting.reduced());
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  g_settings_set_boolean(settings, "enable-animations", FALSE);
  EXPECT_TRUE(setting.reduced());
  g_settings_set_boolean(settings, "enable-animations", TRUE);
  EXPECT_FALSE(setting.reduced());
  g_object_unref(settings);
}

}  // namespace

}  // namespace kw
