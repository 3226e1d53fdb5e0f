#pragma once

#include <optional>
#include <string>

#include "platform/WindowSource.h"

typedef struct _GList GList;

namespace kw::platform {

// The installed desktop entries (XDG_DATA_HOME and XDG_DATA_DIRS), read once
// per question: GIO keeps them cached and follows changes of the data
// folders itself.
class DesktopEntries {
 public:
  DesktopEntries();
  ~DesktopEntries();
  DesktopEntries(const DesktopEntries&) = delete;
  DesktopEntries& operator=(const DesktopEntries&) = delete;

  // The id of the entry whose StartupWMClass is `wmClass`, else of the
  // entry named after it (exactly, then in lower case), as desktop shells
  // match windows that name no entry of their own.
  std::optional<std::string> forWMClass(const std::string& wmClass) const;
  // The entry an application id names: the entry of that id (a GTK
  // application id names its entry), else the one its WM_CLASS class
  // matches as above.
  std::optional<InstalledApplication> application(const std::string& id) const;

 private:
  GList* all_;
};

}  // namespace kw::platform
