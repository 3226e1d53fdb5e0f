import QtQuick
import Kelwick.Design

// The place of an activity correction in the timeline: what was changed, on
// a card. Where the window offers record details (the workbench), the card
// holds the correction's receipt, with Undo while the correction stands.
// Every size is a plain binding, known as soon as the card is built, so
// that the log can scroll to its end at once.
BrannockShape {
    id: card
    property var row: ({})
    readonly property bool undoable: typeof detailHost !== "undefined" && !!detailHost && !!row.correction
    readonly property real textX: BrannockSpace.m + check.width + BrannockSpace.s
    objectName: "native-correction-receipt"
    implicitHeight: (receipt.item ? receipt.item.implicitHeight : summary.implicitHeight) + 2 * BrannockSpace.m
    radius: BrannockRadius.control
    fillColor: BrannockTheme.surface
    strokeWidth: 1
    strokeColor: BrannockTheme.border

    BrannockSymbol {
        id: check
        x: BrannockSpace.m
        y: BrannockSpace.m + (receipt.item ? Math.max(0, receipt.item.firstLineMiddle - height / 2) : 0)
        name: "checkmark"
        size: 12
        color: BrannockTheme.teal
    }
    BrannockText {
        id: summary
        x: card.textX
        y: BrannockSpace.m
        width: Math.max(0, card.width - card.textX - BrannockSpace.m)
        visible: !card.undoable
        text: card.row.summary || ""
        wrapMode: Text.Wrap
    }
    // The receipt lives with the record pages; it is loaded by address so
    // that a window without them never needs their module.
    Loader {
        id: receipt
        x: card.textX
        y: BrannockSpace.m
        width: summary.width
        active: card.undoable
        visible: active
        Component.onCompleted: setSource("qrc:/Kelwick/Home/NativeCorrectionReceipt.qml",
                                         { "correction": Qt.binding(function() { return card.row.correction }) })
    }
}
