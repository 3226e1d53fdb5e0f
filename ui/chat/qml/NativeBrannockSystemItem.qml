import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A one-line notice of the timeline: its icon, its text and its time.
RowLayout {
    property var row: ({})
    spacing: BrannockSpace.s
    Item {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2 + BrannockSpace.xs
        implicitWidth: 11
        implicitHeight: 11
        BrannockSymbol {
            anchors.fill: parent
            visible: row.icon !== "heart"
            name: "checkmark"
            size: 11
            color: BrannockTheme.secondary
        }
        // The design system's symbols have no heart.
        Canvas {
            anchors.fill: parent
            visible: row.icon === "heart"
            onPaint: {
                const c = getContext("2d")
                const w = width, h = height
                c.reset()
                c.fillStyle = BrannockTheme.secondary
                c.beginPath()
                c.moveTo(w / 2, h * 0.92)
                c.bezierCurveTo(w * 0.05, h * 0.6, -w * 0.05, h * 0.15, w * 0.3, h * 0.12)
                c.bezierCurveTo(w * 0.42, h * 0.1, w * 0.48, h * 0.2, w / 2, h * 0.3)
                c.bezierCurveTo(w * 0.52, h * 0.2, w * 0.58, h * 0.1, w * 0.7, h * 0.12)
                c.bezierCurveTo(w * 1.05, h * 0.15, w * 0.95, h * 0.6, w / 2, h * 0.92)
                c.fill()
            }
        }
    }
    BrannockText {
        Layout.fillWidth: true
        Layout.topMargin: BrannockSpace.xs
        Layout.bottomMargin: BrannockSpace.xs
        role: "meta"
        text: row.text || ""
        wrapMode: Text.Wrap
    }
    BrannockText {
        Layout.alignment: Qt.AlignTop
        Layout.leftMargin: 4
        Layout.topMargin: BrannockSpace.xs
        role: "meta"
        text: row.time || ""
        visible: text !== ""
    }
}
