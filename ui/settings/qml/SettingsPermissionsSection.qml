import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The system permissions: one row per permission with its state, a button
// to the guide for a missing one, and a footer when a granted permission
// only works after a restart.
BrannockSettingsGroup {
    id: section
    property var values: ({})
    signal openGuide(string kind)
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    objectName: "native-settings-permissions"
    title: tr("系统权限")

    Repeater {
        model: section.values.permissionRows || []
        delegate: SettingsFocusRow {
            id: permission
            required property var modelData
            rowId: modelData.row
            RowLayout {
                objectName: "native-permission-" + permission.modelData.id
                Layout.fillWidth: true
                Layout.minimumHeight: 24
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                spacing: BrannockSpace.m
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: BrannockSpace.xs
                    Text {
                        Layout.fillWidth: true
                        text: permission.modelData.title
                        font: BrannockType.body
                        color: BrannockTheme.ink
                        textFormat: Text.PlainText
                    }
                    BrannockText {
                        Layout.fillWidth: true
                        role: "meta"
                        wrapMode: Text.Wrap
                        text: permission.modelData.detail
                    }
                }
                BrannockText {
                    objectName: "native-permission-status-" + permission.modelData.id
                    role: "meta"
                    text: permission.modelData.label
                    color: permission.modelData.state === "granted" ? BrannockTheme.teal
                         : permission.modelData.state === "notRequired" ? BrannockTheme.secondary
                         : BrannockTheme.warning
                }
                BrannockActionButton {
                    objectName: "native-permission-open-" + permission.modelData.id
                    visible: permission.modelData.state === "missing"
                    size: "small"
                    text: section.tr("去打开")
                    Accessible.name: permission.modelData.buttonName
                    onClicked: section.openGuide(permission.modelData.id)
                }
            }
        }
    }
    SettingsFooter {
        objectName: "native-settings-permissions-restart"
        visible: section.values.restartFooter === true
        text: section.tr("授权后需要退出并重新打开 Kelwick。")
    }
}
