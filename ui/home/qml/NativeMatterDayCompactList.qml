import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// A dense list of things: each with the tag label of its run before it
// (days that are not featured; the featured day's rows carry the tag
// themselves), then, when given, the line of the finished things.
ColumnLayout {
    id: list
    property Item day
    // Each {label, row}.
    property var items: []
    property string doneLine
    spacing: 0

    Repeater {
        model: list.items
        delegate: ColumnLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 0
            BrannockText {
                objectName: "native-day-tag-label"
                Layout.fillWidth: true
                Layout.topMargin: BrannockSpace.xs
                visible: text !== ""
                role: "meta"
                color: BrannockTheme.teal
                text: modelData.label
                elide: Text.ElideRight
            }
            NativeMatterDayThing {
                Layout.fillWidth: true
                row: modelData.row
                day: list.day
            }
        }
    }
    // Not tappable: it only says what was finished.
    Item {
        objectName: "native-day-done-line"
        Layout.fillWidth: true
        visible: list.doneLine !== ""
        implicitHeight: Math.max(36, doneText.implicitHeight + 2 * BrannockSpace.s)
        Rectangle {
            width: parent.width
            height: 1
            color: BrannockTheme.border
        }
        BrannockText {
            id: doneText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            role: "body"
            color: BrannockTheme.secondary
            text: list.doneLine
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
