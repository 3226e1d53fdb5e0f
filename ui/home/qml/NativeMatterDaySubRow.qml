import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// A just-seen entry under the row of its thing: a teal dot and the entry's
// name; a tap anywhere on the line opens it.
Item {
    id: sub
    objectName: entry.accessibilityID || ""
    property var entry: ({})
    signal tapped()
    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: entry.name || ""
    Accessible.onPressAction: sub.tapped()

    RowLayout {
        id: line
        anchors.fill: parent
        spacing: BrannockSpace.s
        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 5
            implicitHeight: 5
            radius: 2.5
            color: BrannockTheme.teal
        }
        Text {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: sub.entry.name || ""
            font: BrannockType.meta
            color: BrannockTheme.ink
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: sub.tapped()
    }
}
