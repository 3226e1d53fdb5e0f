import QtQuick
import QtQuick.Templates as T
import Kelwick.Design

// The design system's text field: body text on an inset fill, and an
// outline that shows keyboard focus.
T.TextField {
    id: control
    font: BrannockType.body
    color: BrannockTheme.ink
    placeholderTextColor: BrannockTheme.secondary
    selectionColor: BrannockTheme.highlight
    selectedTextColor: BrannockTheme.ink
    leftPadding: BrannockSpace.m
    rightPadding: BrannockSpace.m
    verticalAlignment: TextInput.AlignVCenter
    implicitWidth: 200
    implicitHeight: Math.max(44, contentHeight + topPadding + bottomPadding)

    Text {
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height
        verticalAlignment: Text.AlignVCenter
        visible: !control.length && !control.preeditText
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        elide: Text.ElideRight
    }
    background: BrannockShape {
        radius: BrannockRadius.control
        fillColor: BrannockTheme.inset
        BrannockInputBorder {
            objectName: "inputBorder"
            anchors.fill: parent
            anchors.margins: -bleed
            focused: control.activeFocus
        }
    }
}
