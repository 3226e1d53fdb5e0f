#include "ui/settings/SettingsGuideSheets.h"

#include <QQmlContext>
#include <optional>

#include "app/firstrun/NativeOptionalCapabilitiesModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "ui/firstrun/GuideObjects.h"
#include "ui/settings/SettingsView.h"

namespace kw {

QmlSettingsGuideSheets::QmlSettingsGuideSheets(SettingsView& view, NativeAISharingConsentStore& sharing,
                                               NativeCapabilitiesStore& capabilities, Executor& main)
    : QObject(&view) {
  NativeSettingsViewModel& model = view.model();
  sharing_ = std::make_unique<NativeAISharingConsentState>(sharing, main);
  // Jumping into a pane takes the sheet away; the pane then shows.
  capabilities_ = std::make_unique<NativeOptionalCapabilitiesState>(capabilities, main,
                                                                    [&model] { model.sheetClosedItself(); });
  // The page's choice of a detail goes with the sheet: each opening starts
  // on the list.
  sheetSubscription_ = model.onChanged([this, &model] {
    const bool open = model.sheet() == NativeSettingsSheet::capabilities;
    if (open && !capabilitiesOpen_) capabilities_->model().showDetail(std::nullopt);
    capabilitiesOpen_ = open;
  });
}

QmlSettingsGuideSheets::~QmlSettingsGuideSheets() = default;

QObject* QmlSettingsGuideSheets::sharing() const { return sharing_.get(); }
QObject* QmlSettingsGuideSheets::capabilities() const { return capabilities_.get(); }

QmlSettingsGuideSheets& installGuideSheets(SettingsView& view, NativeAISharingConsentStore& sharing,
                                           NativeCapabilitiesStore& capabilities, Executor& main) {
  auto* sheets = new QmlSettingsGuideSheets(view, sharing, capabilities, main);
  view.rootContext()->setContextProperty(QStringLiteral("guideSheets"), sheets);
  return *sheets;
}

}  // namespace kw
