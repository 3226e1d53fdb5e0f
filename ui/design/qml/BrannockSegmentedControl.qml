import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design

// A row of text segments on an inset track; the segment whose id is the
// selection reads as a raised tile. Each segment's objectName is its
// identifier: the prefix, a hyphen-minus and its id.
Item {
    id: control
    property string selection
    // [{id, title}, ...]
    property var options: []
    property string label
    property string identifierPrefix
    signal picked(string id)

    implicitWidth: row.implicitWidth + 2 * BrannockSpace.xs
    implicitHeight: row.implicitHeight + 2 * BrannockSpace.xs

    Accessible.role: Accessible.PageTabList
    Accessible.name: label

    BrannockShape {
        anchors.fill: parent
        radius: BrannockRadius.container
        fillColor: BrannockTheme.inset
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: BrannockSpace.xs
        spacing: BrannockSpace.xs
        Repeater {
            model: control.options
            delegate: T.AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property var look: BrannockRules.segment(control.selection, control.options,
                                                                  control.identifierPrefix, index)
                readonly property bool selected: look.selected
                objectName: look.identifier
                Layout.fillWidth: true
                Layout.minimumHeight: 36
                focusPolicy: Qt.TabFocus
                leftPadding: BrannockSpace.m
                rightPadding: BrannockSpace.m
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: 36
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: selected
                contentItem: Text {
                    text: segment.modelData.title
                    font: BrannockType.label
                    color: segment.look.titleColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }
                background: BrannockShape {
                    radius: BrannockRadius.control
                    fillColor: segment.look.background
                }
                onClicked: {
                    control.selection = modelData.id
                    control.picked(modelData.id)
                }
            }
        }
    }
}
