import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The switch style: the whole row is one quiet button that flips
// `checked`; the switch at the trailing edge only shows the value and takes
// no pointer events. Assistive technologies see one switch.
BrannockQuietButton {
    id: control
    default property alias label: labelColumn.data
    // A click anywhere on the row flips the value (a disabled row takes no
    // clicks); a checkable button is also what assistive technologies
    // announce as a switch.
    checkable: true
    Layout.fillWidth: true
    implicitWidth: Math.max(44, row.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(44, row.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    contentItem: RowLayout {
        id: row
        spacing: BrannockSpace.m
        ColumnLayout {
            id: labelColumn
            Layout.fillWidth: true
            spacing: BrannockSpace.s
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        Item {
            id: indicator
            objectName: "switchIndicator"
            implicitWidth: 32
            implicitHeight: 18
            Accessible.ignored: true
            BrannockShape {
                anchors.fill: parent
                capsule: true
                fillColor: control.checked ? BrannockTheme.action : BrannockTheme.disabledControl
                strokeWidth: 1
                strokeColor: control.checked ? "transparent" : BrannockTheme.controlBorder
            }
            BrannockShape {
                objectName: "knob"
                width: parent.height - 4
                height: width
                y: 2
                x: control.checked ? parent.width - width - 2 : 2
                capsule: true
                fillColor: "white"
                strokeWidth: 0.5
                strokeColor: BrannockTheme.controlBorder
            }
        }
    }
}
