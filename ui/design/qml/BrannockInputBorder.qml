import QtQuick
import Kelwick.Design

// The input field's outline, centred on the edge: thicker and in the focus
// colour while focused. Takes no pointer events.
BrannockShape {
    property bool focused: false
    radius: BrannockRadius.control
    strokeAlignment: BrannockShape.Centred
    strokeColor: BrannockRules.inputBorder(focused)
    strokeWidth: BrannockRules.inputBorderWidth(focused)
}
