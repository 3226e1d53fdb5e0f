import QtQuick
import Kelwick.Design

// A panel's surface: the design system's continuous-corner shape with its
// border inside the edge, drawn as four painted corners with plain
// rectangles between them. A painted shape costs an image of its whole
// area, and a panel of the review page can be a screen tall; its corners
// alone are small. A frame too small for straight edges is one shape.
Item {
    id: frame
    property real radius
    property color fillColor
    property color strokeColor
    property real strokeWidth: 0
    // How far a corner's curve reaches along each edge, its border included.
    readonly property real corner: Math.ceil(radius * 1.52866483 + strokeWidth)
    readonly property bool small: width > 0 && height > 0 && (width < 2 * corner + 1 || height < 2 * corner + 1)

    Loader {
        active: frame.small
        anchors.fill: parent
        sourceComponent: BrannockShape {
            radius: frame.radius
            fillColor: frame.fillColor
            strokeColor: frame.strokeColor
            strokeWidth: frame.strokeWidth
        }
    }
    Item {
        visible: !frame.small
        anchors.fill: parent
        // Each corner is a quarter of a shape twice the corner's size,
        // whose curves are those of the whole frame.
        Repeater {
            model: 4
            delegate: Item {
                id: quarter
                required property int index
                readonly property bool atRight: index % 2 === 1
                readonly property bool atBottom: index >= 2
                x: atRight ? frame.width - frame.corner : 0
                y: atBottom ? frame.height - frame.corner : 0
                width: frame.corner
                height: frame.corner
                clip: true
                BrannockShape {
                    x: quarter.atRight ? -frame.corner : 0
                    y: quarter.atBottom ? -frame.corner : 0
                    width: 2 * frame.corner
                    height: 2 * frame.corner
                    radius: frame.radius
                    fillColor: frame.fillColor
                    strokeColor: frame.strokeColor
                    strokeWidth: frame.strokeWidth
                }
            }
        }
        // The fill between the corners: a middle column, then the side bands.
        Rectangle {
            x: frame.corner
            width: frame.width - 2 * frame.corner
            height: frame.height
            color: frame.fillColor
        }
        Rectangle {
            y: frame.corner
            width: frame.corner
            height: frame.height - 2 * frame.corner
            color: frame.fillColor
        }
        Rectangle {
            x: frame.width - frame.corner
            y: frame.corner
            width: frame.corner
            height: frame.height - 2 * frame.corner
            color: frame.fillColor
        }
        // The border along the straight edges: top, bottom, left, right.
        Repeater {
            model: frame.strokeWidth > 0 ? 4 : 0
            delegate: Rectangle {
                required property int index
                readonly property bool across: index < 2
                x: across ? frame.corner : (index === 2 ? 0 : frame.width - frame.strokeWidth)
                y: across ? (index === 0 ? 0 : frame.height - frame.strokeWidth) : frame.corner
                width: across ? frame.width - 2 * frame.corner : frame.strokeWidth
                height: across ? frame.strokeWidth : frame.height - 2 * frame.corner
                color: frame.strokeColor
            }
        }
    }
}
