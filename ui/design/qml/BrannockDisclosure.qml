import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A collapsible group: a full-width header row whose chevron turns down
// while open, and the content below it only while open.
ColumnLayout {
    id: group
    property string title
    property bool expanded: false
    // Built only while the group is open.
    property Component content
    readonly property alias header: header
    spacing: 0

    BrannockQuietButton {
        id: header
        objectName: group.objectName ? group.objectName + "-header" : ""
        Layout.fillWidth: true
        text: group.title
        Accessible.role: Accessible.Button
        Accessible.name: group.title
        Accessible.description: BrannockRules.disclosureValue(group.expanded, NativeLanguage.language)
        onClicked: group.expanded = !group.expanded
        contentItem: RowLayout {
            spacing: BrannockSpace.s
            Text {
                text: header.text
                font: header.font
                color: header.foreground
                textFormat: Text.PlainText
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            BrannockSymbol {
                objectName: "chevron"
                name: "chevron.right"
                size: BrannockType.meta.pixelSize
                color: header.foreground
                rotation: BrannockRules.chevronRotation(group.expanded)
                Behavior on rotation {
                    enabled: !NativeMotion.reduceMotion
                    BrannockMotionAnimation { kind: NativeMotion.Control }
                }
            }
        }
    }
    Loader {
        Layout.fillWidth: true
        Layout.topMargin: active ? BrannockSpace.s : 0
        active: group.expanded
        visible: active
        sourceComponent: group.content
    }
}
