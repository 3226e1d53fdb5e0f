import QtQuick
import Kelwick.Design
import Kelwick.FirstRun

// The character's sprite for the frame's pose: the trimmed picture sized
// so the head is the frame's head size, a soft shadow under its feet, and
// the whole moved sideways so the head's centre lies on the page's centre
// line, under the tip of the bubble's tail. Without a picture the area
// keeps its height and shows nothing, so the page does not jump.
Item {
    id: character
    objectName: "native-first-run-character"
    property QtObject frameState
    implicitHeight: frameState.spriteHeight
    Accessible.ignored: true

    Item {
        id: stack
        visible: character.frameState.spriteSource !== ""
        width: character.frameState.spriteWidth
        height: character.frameState.spriteHeight
        x: (character.width - width) / 2 + character.frameState.spriteShift
        anchors.bottom: parent.bottom

        Canvas {
            id: shadow
            width: character.frameState.shadowWidth
            height: 14
            x: (stack.width - width) / 2
            y: stack.height - height + 5
            onWidthChanged: requestPaint()
            onPaint: {
                const c = getContext("2d")
                c.reset()
                if (width <= 0) return
                c.beginPath()
                c.ellipse(0, 0, width, height)
                c.clip()
                const g = c.createRadialGradient(width / 2, height / 2, 0, width / 2, height / 2,
                                                 character.frameState.shadowRadius)
                g.addColorStop(0, Qt.alpha(BrannockTheme.ink, 0.2))
                g.addColorStop(1, Qt.alpha(BrannockTheme.ink, 0))
                c.fillStyle = g
                c.fillRect(0, 0, width, height)
            }
        }
        Image {
            objectName: "native-first-run-sprite"
            anchors.fill: parent
            source: character.frameState.spriteSource
            fillMode: Image.Stretch
            smooth: true
            mipmap: true
            cache: false
        }
    }
}
