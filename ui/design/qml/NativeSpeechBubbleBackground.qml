import QtQuick
import Kelwick.Design

// The background of the character's line on the home page: a gradient from
// the top to the bottom edge and a thin border, no tail, no shadow.
Item {
    BrannockShape {
        anchors.fill: parent
        // The border is centred on the edge: half of it lies outside.
        anchors.margins: -bleed
        bleed: 1
        radius: BrannockRadius.floating
        gradientTop: BrannockTheme.bubbleFillTop
        gradientBottom: BrannockTheme.bubbleFillBottom
        strokeWidth: 1
        strokeAlignment: BrannockShape.Centred
        strokeColor: BrannockTheme.bubbleBorder
    }
}
