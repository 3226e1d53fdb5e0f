import QtQuick
import Kelwick.Design

// Five capsules 5 high in the inset colour, each filled in teal from its
// leading edge by the fraction the page gives. The caller sets the width.
Row {
    id: bar
    // Five fractions, 0 to 1, leading segment first.
    property var fill: [0, 0, 0, 0, 0]
    spacing: BrannockSpace.xs
    height: 5
    Accessible.ignored: true
    Repeater {
        model: 5
        Item {
            required property int index
            width: (bar.width - 4 * bar.spacing) / 5
            height: 5
            BrannockShape {
                anchors.fill: parent
                capsule: true
                fillColor: BrannockTheme.inset
            }
            BrannockShape {
                objectName: "native-bond-segment-" + index
                height: parent.height
                width: parent.width * Math.max(0, Math.min(1, bar.fill[index] || 0))
                visible: width > 0
                capsule: true
                fillColor: BrannockTheme.teal
            }
        }
    }
}
