import QtQuick
import Kelwick.Design

// The input field's outline, centred on the edge: thicker and in the focus
// colour while focused. Takes no pointer events. Placed over its field with
// anchors.fill and anchors.margins: -bleed, so half the line lies outside.
BrannockShape {
    bleed: 1
    property bool focused: false
    radius: BrannockRadius.control
    strokeAlignment: BrannockShape.Centred
    strokeColor: BrannockRules.inputBorder(focused)
    strokeWidth: BrannockRules.inputBorderWidth(focused)
}
