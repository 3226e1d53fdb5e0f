import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A permission voice input needs and does not have: "Not Allowed" and a
// button that brings up the guide for the kind.
BrannockSettingsRow {
    id: row
    property string kind
    objectName: "native-settings-permission-" + kind
    Layout.leftMargin: BrannockSpace.s
    Layout.rightMargin: BrannockSpace.s
    BrannockText {
        role: "body"
        color: BrannockTheme.warning
        text: (NativeLanguage.language, NativeLanguage.text("未允许"))
    }
    BrannockActionButton {
        objectName: "native-settings-permission-allow-" + row.kind
        size: "small"
        text: (NativeLanguage.language, NativeLanguage.text("去允许"))
        onClicked: settings.openPermissionGuide(row.kind)
    }
}
