#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/navigation/NativeWorkbenchNavigation.h"
#include "support/base/ObserverList.h"
#include "support/documents/OptionalCapabilityRegistry.h"
#include "support/json/JSONValue.h"
#include "support/json/Published.h"

namespace kw {

// What the optional-capabilities page reads of the store: the capabilities
// offered now (those of this platform the bound backend grants, without
// the agent relay in a sandboxed edition), the settings document, the
// calendar-import switch, and the navigation that opens the settings
// window.
class NativeCapabilitiesStore {
 public:
  virtual ~NativeCapabilitiesStore() = default;
  virtual std::vector<OptionalCapability> optionalCapabilities() const = 0;
  virtual JSONValue capabilitySettings() const = 0;
  // False while the store holds no calendar import.
  virtual bool calendarImportEnabled() const = 0;
  // Sent before the list, the settings or the calendar switch change,
  // including a switch flipped elsewhere while the page is open.
  [[nodiscard]] virtual ObserverSubscription onCapabilitiesWillChange(std::function<void()> observer) = 0;
  virtual NativeWorkbenchNavigation& workbenchNavigation() = 0;
};

// One row of the list. Texts are in the interface language.
struct NativeCapabilityRow {
  std::string id;
  std::string title;
  std::string summary;
  // "已开", "未开", "直接跟我说" or "需要先接上", localized.
  std::string state;
  // Every row but the last is followed by a divider.
  bool divider = true;
};

// The page "她还能做的事": the optional things the character can do here,
// each with its state, and a detail page per capability that leads into
// the settings pane where it is switched on. The list and the page choice
// are read anew from the store on every call. `onNavigate` runs just
// before the page jumps into the settings window (the settings sheet
// closes). Main thread only; the store outlives the model.
class NativeOptionalCapabilitiesModel {
 public:
  NativeOptionalCapabilitiesModel(NativeCapabilitiesStore& store, std::function<void()> onNavigate);
  NativeOptionalCapabilitiesModel(const NativeOptionalCapabilitiesModel&) = delete;
  NativeOptionalCapabilitiesModel& operator=(const NativeOptionalCapabilitiesModel&) = delete;

  // Sent before the page's own choice changes (the store has its signal).
  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) const {
    return willChange_.subscribe(std::move(observer));
  }

  std::vector<NativeCapabilityRow> rows() const;
  // The capability whose detail page shows; none shows the list, also when
  // the chosen one is no longer offered.
  std::optional<OptionalCapability> detailCapability() const;
  // The chosen id, kept even while it is not offered.
  const std::optional<std::string>& detail() const noexcept { return detail_; }
  // The detail page's "到设置里打开" shows for all but conversation rows.
  static bool showsEnable(const OptionalCapability& capability) { return capability.rowKind != "conversation"; }

  // The details button, and the back button (none).
  void showDetail(std::optional<std::string> id);
  // A row's main button: the detail page when the capability has no
  // settings pane, else into the settings.
  void pressRow(const std::string& id);
  // The detail page's "到设置里打开".
  void pressEnable(const std::string& id);

 private:
  std::optional<OptionalCapability> find(const std::string& id) const;
  void navigate(const OptionalCapability& capability);

  NativeCapabilitiesStore& store_;
  std::function<void()> onNavigate_;
  mutable WillChangeSignal willChange_;
  std::optional<std::string> detail_;
};

}  // namespace kw
