import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A collapsible row of the JSON tree: a plain header that turns its
// chevron down while open, and the content below it, built only while
// open. Plain text and no painted symbol, so that a level of thousands of
// groups is drawn at once.
ColumnLayout {
    id: group
    property string title
    property bool expanded: false
    property Component content
    spacing: 0

    Item {
        id: header
        objectName: group.objectName ? group.objectName + "-header" : ""
        signal clicked()
        Layout.fillWidth: true
        implicitHeight: Math.max(28, label.implicitHeight + 2 * BrannockSpace.xs)
        Accessible.role: Accessible.Button
        Accessible.name: group.title
        Accessible.onPressAction: header.clicked()
        onClicked: group.expanded = !group.expanded
        Text {
            id: label
            anchors.left: parent.left
            anchors.right: chevron.left
            anchors.rightMargin: BrannockSpace.s
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: group.title
            font: BrannockType.meta
            color: BrannockTheme.ink
            textFormat: Text.PlainText
        }
        Text {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "\u203A"
            rotation: group.expanded ? 90 : 0
            font: BrannockType.heading
            color: BrannockTheme.secondary
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: header.clicked()
        }
    }
    Loader {
        Layout.fillWidth: true
        Layout.topMargin: active ? BrannockSpace.xs : 0
        active: group.expanded
        visible: active
        sourceComponent: group.content
    }
}
