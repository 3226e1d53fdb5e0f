import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// "Apps she won't read": one row per excluded application with its icon,
// name and "Remove", then the menu of running applications not yet
// excluded. The rows and the menu follow the stored list.
ColumnLayout {
    id: section
    property var values: ({})
    property NativeRecordsPaneState records
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    objectName: "native-capture-privacy"
    Layout.fillWidth: true
    spacing: BrannockSpace.s

    BrannockSettingsGroup {
        title: section.tr("不读取的应用")
        Repeater {
            model: section.values.excluded || []
            delegate: RowLayout {
                id: row
                required property var modelData
                objectName: "native-capture-excluded-" + modelData.id
                Layout.fillWidth: true
                Layout.minimumHeight: 24
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                spacing: BrannockSpace.m
                Image {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    sourceSize: Qt.size(40, 40)
                    source: row.modelData.icon
                }
                Text {
                    Layout.fillWidth: true
                    text: row.modelData.name
                    font: BrannockType.body
                    color: BrannockTheme.ink
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                BrannockActionButton {
                    objectName: "native-capture-remove-" + row.modelData.id
                    size: "small"
                    text: section.tr("移除")
                    onClicked: section.records.removeApplication(row.modelData.id)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.s
            Layout.rightMargin: BrannockSpace.s
            BrannockActionButton {
                id: add
                objectName: "native-capture-add"
                size: "small"
                text: section.tr("添加应用…")
                onClicked: menu.popup(add, 0, add.height)
            }
            Item { Layout.fillWidth: true }
        }
    }
    SettingsFooter {
        text: section.tr("密码管理器、无痕窗口和这里加的应用一律不读取，也不保存截图，只记下一段不带名称的时长。")
    }

    C.Menu {
        id: menu
        objectName: "native-capture-add-menu"
        background: BrannockShape {
            implicitWidth: 240
            implicitHeight: 40
            radius: BrannockRadius.control
            fillColor: BrannockTheme.surface
            strokeWidth: 1
            strokeColor: BrannockTheme.border
        }
        Instantiator {
            model: section.values.offers || []
            delegate: C.MenuItem {
                id: offer
                required property var modelData
                objectName: "native-capture-offer-" + modelData.id
                text: modelData.name
                font: BrannockType.body
                contentItem: RowLayout {
                    spacing: BrannockSpace.s
                    Text {
                        Layout.fillWidth: true
                        text: offer.text
                        font: BrannockType.body
                        color: BrannockTheme.ink
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Image {
                        visible: offer.modelData.icon !== ""
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        sourceSize: Qt.size(32, 32)
                        source: offer.modelData.icon
                    }
                }
                onTriggered: section.records.addApplication(modelData.id)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
