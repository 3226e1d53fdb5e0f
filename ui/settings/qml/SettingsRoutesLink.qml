import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The link row that opens the routes sheet.
SettingsFocusRow {
    id: link
    rowId: "routes"
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    BrannockQuietButton {
        objectName: "native-settings-routes-link"
        Layout.fillWidth: true
        Layout.minimumHeight: 54
        Accessible.name: link.tr("模型路由")
        onClicked: settings.openSheet("routes")
        contentItem: BrannockSettingsRow {
            title: link.tr("模型路由")
            BrannockSymbol {
                name: "chevron.right"
                size: BrannockType.meta.pixelSize
                color: BrannockTheme.secondary
            }
        }
    }
}
