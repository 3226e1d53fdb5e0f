import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// The featured day's summary of its finished things, which shows or hides
// their list: a chevron and "Done", the first four names on one line cut at
// the tail, and "and N more" from the fifth on. Its whole rectangle takes
// the tap.
Item {
    id: toggle
    property bool expanded: false
    property string label
    property string names
    property string more
    property string accessibleValue
    signal toggled()
    implicitHeight: Math.max(44, line.implicitHeight)
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: accessibleValue
    Accessible.onPressAction: toggle.toggled()

    MouseArea {
        anchors.fill: parent
        onClicked: toggle.toggled()
    }
    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: BrannockSpace.m
        Row {
            Layout.alignment: Qt.AlignVCenter
            spacing: BrannockSpace.s
            BrannockSymbol {
                objectName: "chevron"
                anchors.verticalCenter: parent.verticalCenter
                name: toggle.expanded ? "chevron.down" : "chevron.right"
                size: BrannockType.meta.pixelSize > 0 ? BrannockType.meta.pixelSize : 11
                color: BrannockTheme.secondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: toggle.label
                font: BrannockType.body
                color: BrannockTheme.secondary
                textFormat: Text.PlainText
            }
        }
        TextMetrics {
            id: namesMetrics
            font: namesText.font
            text: namesText.text
        }
        Text {
            id: namesText
            objectName: "names"
            // Measured apart, as a row's name is: cut only when the line
            // runs out of room.
            Layout.fillWidth: true
            Layout.preferredWidth: Math.ceil(namesMetrics.advanceWidth) + 1
            Layout.maximumWidth: Layout.preferredWidth
            Layout.alignment: Qt.AlignVCenter
            text: toggle.names
            font: BrannockType.body
            color: BrannockTheme.secondary
            maximumLineCount: 1
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            Layout.alignment: Qt.AlignVCenter
            visible: text !== ""
            text: toggle.more
            font: BrannockType.body
            color: BrannockTheme.secondary
            textFormat: Text.PlainText
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
