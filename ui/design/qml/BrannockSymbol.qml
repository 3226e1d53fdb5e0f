import QtQuick

// The few symbols the design system draws: chevrons, a check mark, a play
// triangle, an open arc for progress, a bulleted list, an eye, and the
// information and warning marks in a circle. Any other name draws a plain circle.
Canvas {
    id: symbol
    property string name: "chevron.right"
    property color color: "black"
    property real size: 11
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
        c.lineWidth = Math.max(1.2, size / 9)
        c.lineCap = "round"
        c.lineJoin = "round"
        c.beginPath()
        if (name === "chevron.right") {
            c.moveTo(w * 0.35, h * 0.18); c.lineTo(w * 0.68, h * 0.5); c.lineTo(w * 0.35, h * 0.82)
            c.stroke()
        } else if (name === "chevron.down") {
            c.moveTo(w * 0.18, h * 0.35); c.lineTo(w * 0.5, h * 0.68); c.lineTo(w * 0.82, h * 0.35)
            c.stroke()
        } else if (name === "chevron.up.chevron.down") {
            c.moveTo(w * 0.28, h * 0.38); c.lineTo(w * 0.5, h * 0.16); c.lineTo(w * 0.72, h * 0.38)
            c.moveTo(w * 0.28, h * 0.62); c.lineTo(w * 0.5, h * 0.84); c.lineTo(w * 0.72, h * 0.62)
            c.stroke()
        } else if (name === "progress") {
            c.arc(w / 2, h / 2, Math.min(w, h) / 2 - c.lineWidth, 0, Math.PI * 1.5)
            c.stroke()
        } else if (name === "list.bullet") {
            // Three dots, each with its line of text.
            for (const y of [0.22, 0.5, 0.78]) {
                c.moveTo(w * 0.4, h * y); c.lineTo(w * 0.88, h * y)
            }
            c.stroke()
            const dot = Math.max(c.lineWidth * 0.8, Math.min(w, h) * 0.08)
            for (const y of [0.22, 0.5, 0.78]) {
                c.beginPath(); c.arc(w * 0.16, h * y, dot, 0, Math.PI * 2); c.fill()
            }
        } else if (name === "eye") {
            // The lids meet at both corners; the pupil is filled.
            c.moveTo(w * 0.06, h * 0.5)
            c.quadraticCurveTo(w * 0.5, h * 0.02, w * 0.94, h * 0.5)
            c.quadraticCurveTo(w * 0.5, h * 0.98, w * 0.06, h * 0.5)
            c.closePath()
            c.stroke()
            c.beginPath(); c.arc(w / 2, h / 2, Math.min(w, h) * 0.15, 0, Math.PI * 2); c.fill()
        } else if (name === "play.fill") {
            c.moveTo(w * 0.28, h * 0.18); c.lineTo(w * 0.84, h * 0.5); c.lineTo(w * 0.28, h * 0.82)
            c.closePath()
            c.fill()
        } else if (name === "checkmark") {
            c.moveTo(w * 0.18, h * 0.52); c.lineTo(w * 0.42, h * 0.76); c.lineTo(w * 0.84, h * 0.24)
            c.stroke()
        } else {
            const r = Math.min(w, h) / 2 - c.lineWidth / 2
            c.arc(w / 2, h / 2, r, 0, Math.PI * 2)
            c.stroke()
            c.beginPath()
            if (name === "exclamationmark.circle") {
                c.moveTo(w / 2, h * 0.27); c.lineTo(w / 2, h * 0.56); c.stroke()
                c.beginPath(); c.arc(w / 2, h * 0.72, c.lineWidth * 0.7, 0, Math.PI * 2); c.fill()
            } else if (name === "info.circle") {
                c.moveTo(w / 2, h * 0.45); c.lineTo(w / 2, h * 0.74); c.stroke()
                c.beginPath(); c.arc(w / 2, h * 0.28, c.lineWidth * 0.7, 0, Math.PI * 2); c.fill()
            }
        }
    }
}
