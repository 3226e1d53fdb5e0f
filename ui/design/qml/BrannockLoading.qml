import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A row shown while a page loads: a small turning arc and the text.
RowLayout {
    property string text
    spacing: BrannockSpace.s
    Layout.fillWidth: true
    BrannockSymbol {
        id: arc
        objectName: "progress"
        name: "progress"
        size: 14
        color: BrannockTheme.secondary
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            // The arc's own visibility, which the row's includes: a
            // hidden row must not redraw its window on every frame.
            running: arc.visible
        }
    }
    BrannockText {
        Layout.fillWidth: true
        role: "meta"
        text: parent.text
    }
}
