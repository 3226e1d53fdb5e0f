import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A framed surface for a group of controls. Inside a container that draws
// the surface itself (one that sets BrannockSurfaces.continuous), it drops
// its margin, fill, corners and border and draws a hairline 12 points below
// its bottom edge instead.
Item {
    id: card
    property bool continuous: BrannockSurfaces.inherited
    property real spacing: 0
    default property alias content: column.data
    readonly property real margin: continuous ? 0 : BrannockSpace.l

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 2 * margin
    implicitHeight: column.implicitHeight + 2 * margin

    BrannockShape {
        objectName: "cardSurface"
        anchors.fill: parent
        // The border is centred on the edge: half of it lies outside.
        anchors.margins: -bleed
        bleed: 1
        radius: card.continuous ? 0 : BrannockRadius.container
        fillColor: card.continuous ? "transparent" : BrannockTheme.surface
        strokeWidth: 1
        strokeAlignment: BrannockShape.Centred
        strokeColor: card.continuous ? "transparent" : BrannockTheme.border
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.margin
        spacing: card.spacing
    }
    BrannockShape {
        objectName: "hairline"
        visible: card.continuous
        width: parent.width
        height: 1
        y: parent.height - 1 + 12
        fillColor: BrannockTheme.border
    }
}
