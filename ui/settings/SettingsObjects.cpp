#include "ui/settings/SettingsObjects.h"

#include <QMetaObject>
#include <string>

#include "store/navigation/NativeSettingsNavigation.h"
#include "store/navigation/NativeSettingsPane.h"
#include "support/localization/NativeLanguage.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QmlSettingsRoot::QmlSettingsRoot(NativeSettingsNavigation& navigation, QObject* parent)
    : QObject(parent), navigation_(navigation) {
  navigationSubscription_ = navigation_.onWillChange([this] { schedule(); });
  // The new language is in force when this is called: the title is read at once.
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { refresh(); });
  refresh();
}

QmlSettingsRoot::~QmlSettingsRoot() = default;

void QmlSettingsRoot::schedule() {
  if (posted_) return;
  posted_ = true;
  // Queued on this object: a post that outlives it is dropped with it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        posted_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void QmlSettingsRoot::refresh() {
  const NativeSettingsPane selected = navigation_.selectedPane().get();
  const std::optional<std::string>& row = navigation_.destinationRowID();
  const QString pane = qs(rawValue(selected));
  const QString paneTitle = qs(title(selected));
  const QString focusRow = row ? qs(*row) : QString();
  const int focusRequest = static_cast<int>(navigation_.focusRequest().get());
  if (pane == pane_ && paneTitle == paneTitle_ && focusRow == focusRow_ && focusRequest == focusRequest_) return;
  pane_ = pane;
  paneTitle_ = paneTitle;
  focusRow_ = focusRow;
  focusRequest_ = focusRequest;
  Q_EMIT changed();
}

}  // namespace kw
