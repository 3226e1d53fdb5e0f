import QtQuick
import Kelwick.Design

// Shows one content at a time, named by `key`. A new key builds a new
// content: the old one fades out first, then the new one fades in, both at
// the top left of the same area, never half-faded together. With Reduce
// Motion the swap is immediate.
Item {
    id: scene
    property var key
    property Component content
    // The content shown for the current key.
    property Item current: null

    implicitWidth: current ? current.implicitWidth : 0
    implicitHeight: current ? current.implicitHeight : 0

    function build(opacity) {
        return content ? content.createObject(scene, { x: 0, y: 0, opacity: opacity }) : null
    }

    // The first content is built once everything is set, without a fade.
    property bool built: false
    Component.onCompleted: {
        current = build(1)
        built = true
    }
    onKeyChanged: {
        if (!built || !content) return
        const old = current
        if (NativeMotion.reduceMotion) {
            if (old) old.destroy()
            current = build(1)
            return
        }
        current = build(0)
        if (old) fadeOut.createObject(scene, { target: old }).start()
        fadeIn.createObject(scene, { target: current }).start()
    }

    Component {
        id: fadeOut
        NumberAnimation {
            property: "opacity"
            to: 0
            duration: NativeMotion.sceneDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: NativeMotion.bezier
            onFinished: {
                if (target) target.destroy()
                destroy()
            }
        }
    }
    Component {
        id: fadeIn
        SequentialAnimation {
            id: entering
            property Item target
            PauseAnimation { duration: NativeMotion.sceneEnterDelay }
            NumberAnimation {
                target: entering.target
                property: "opacity"
                to: 1
                duration: NativeMotion.sceneDuration
                easing.type: Easing.Bezier
                easing.bezierCurve: NativeMotion.bezier
            }
            onFinished: destroy()
        }
    }
}
