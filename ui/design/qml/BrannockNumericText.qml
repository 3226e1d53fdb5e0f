import QtQuick
import Kelwick.Design

// Text in a type role whose changes move like a counter counting up: the
// digits that change roll upwards (the old one leaves at the top, the new
// one rises from below), other changed characters cross-fade, the rest
// stays still. Which places move, and for how long, kw_design decides; with
// Reduce Motion the new text shows at once. At rest it is one plain text.
Item {
    id: root
    property string text
    property string role: "meta"
    // The move under way: its places and how far it has gone, 0 to 1.
    property var places: []
    property real progress: 1
    readonly property bool moving: places.length > 0
    // The text the next change moves from.
    property string shown

    implicitWidth: moving ? row.implicitWidth : label.implicitWidth
    implicitHeight: label.implicitHeight

    BrannockText {
        id: label
        objectName: "numericLabel"
        role: root.role
        text: root.text
        visible: !root.moving
    }
    Row {
        id: row
        visible: root.moving
        Repeater {
            model: root.places
            delegate: Item {
                id: place
                required property var modelData
                readonly property bool rolls: modelData.change === "rolled"
                readonly property bool still: modelData.change === "kept"
                // A place that appears or goes away grows from or shrinks to
                // nothing, so the text beside it slides along. Advances, not
                // the texts' own widths, which leave out a lone space.
                width: before.advanceWidth + (after.advanceWidth - before.advanceWidth) * root.progress
                height: label.implicitHeight
                clip: !still
                TextMetrics {
                    id: before
                    font: outgoing.font
                    text: place.modelData.from
                }
                TextMetrics {
                    id: after
                    font: incoming.font
                    text: place.modelData.to
                }
                BrannockText {
                    id: outgoing
                    objectName: "outgoing"
                    role: root.role
                    text: place.modelData.from
                    visible: !place.still
                    y: place.rolls ? -root.progress * place.height : 0
                    opacity: 1 - root.progress
                }
                BrannockText {
                    id: incoming
                    objectName: "incoming"
                    role: root.role
                    text: place.modelData.to
                    y: place.rolls ? (1 - root.progress) * place.height : 0
                    opacity: place.still ? 1 : root.progress
                }
            }
        }
    }
    NumberAnimation {
        id: move
        target: root
        property: "progress"
        from: 0
        to: 1
        easing.type: Easing.Bezier
        onFinished: root.places = []
    }
    onTextChanged: {
        const t = BrannockRules.numericTransition(shown, text, NativeMotion.reduceMotion)
        shown = text
        move.stop()
        if (t.duration === 0) {
            places = []
            progress = 1
            return
        }
        move.duration = t.duration
        move.easing.bezierCurve = t.bezier
        places = t.places
        progress = 0
        move.start()
    }
    Component.onCompleted: shown = text
}
