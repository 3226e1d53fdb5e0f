import QtQuick
import Kelwick.Design

// The composer's symbols, drawn at the body size: "mic", "arrow.up",
// "stop.fill" and "xmark".
Canvas {
    id: symbol
    property string name: "mic"
    property color color: "black"
    property real size: BrannockType.body.pixelSize > 0 ? BrannockType.body.pixelSize + 2 : 17
    implicitWidth: size
    implicitHeight: size
    onColorChanged: requestPaint()
    onNameChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const c = getContext("2d")
        const w = width, h = height
        c.reset()
        c.strokeStyle = symbol.color
        c.fillStyle = symbol.color
        // Semibold strokes.
        c.lineWidth = Math.max(1.6, size / 8)
        c.lineCap = "round"
        c.lineJoin = "round"
        c.beginPath()
        if (name === "arrow.up") {
            c.moveTo(w / 2, h * 0.85); c.lineTo(w / 2, h * 0.15)
            c.moveTo(w * 0.2, h * 0.45); c.lineTo(w / 2, h * 0.15); c.lineTo(w * 0.8, h * 0.45)
            c.stroke()
        } else if (name === "stop.fill") {
            c.roundedRect(w * 0.22, h * 0.22, w * 0.56, h * 0.56, w * 0.08, h * 0.08)
            c.fill()
        } else if (name === "xmark") {
            c.moveTo(w * 0.25, h * 0.25); c.lineTo(w * 0.75, h * 0.75)
            c.moveTo(w * 0.75, h * 0.25); c.lineTo(w * 0.25, h * 0.75)
            c.stroke()
        } else {
            // The microphone: a capsule, its cradle and its stand.
            c.roundedRect(w * 0.36, h * 0.08, w * 0.28, h * 0.5, w * 0.14, w * 0.14)
            c.stroke()
            c.beginPath()
            c.arc(w / 2, h * 0.42, w * 0.27, 0, Math.PI)
            c.moveTo(w / 2, h * 0.69); c.lineTo(w / 2, h * 0.9)
            c.moveTo(w * 0.34, h * 0.9); c.lineTo(w * 0.66, h * 0.9)
            c.stroke()
        }
    }
}
