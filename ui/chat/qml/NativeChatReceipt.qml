import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The place of an activity correction in the timeline: what was changed,
// on a card, until the record detail's receipt with its undo takes it.
BrannockShape {
    property var row: ({})
    objectName: "native-correction-receipt"
    implicitHeight: line.implicitHeight + 2 * BrannockSpace.m
    radius: BrannockRadius.control
    fillColor: BrannockTheme.surface
    strokeWidth: 1
    strokeColor: BrannockTheme.border
    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: BrannockSpace.m
        spacing: BrannockSpace.s
        BrannockSymbol {
            Layout.alignment: Qt.AlignTop
            name: "checkmark"
            size: 12
            color: BrannockTheme.teal
        }
        BrannockText {
            Layout.fillWidth: true
            text: row.summary || ""
            wrapMode: Text.Wrap
        }
    }
}
