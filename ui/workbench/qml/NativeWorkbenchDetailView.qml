import QtQuick
import Kelwick.Design
import Kelwick.Workbench

// The detail stack on the detail layer: one full-size layer per entry of
// the navigation's stack, the newest on top. A push slides the new layer
// in from the right while the one below moves a quarter of the width to
// the left and fades out; a pop plays it back. Lower layers stay built at
// opacity 0, out of input, so their pages come back as they were. The
// closed stack stays drawn, inert, while the page host slides it away.
// Escape goes back.
WorkbenchPage {
    id: stack
    objectName: "native-workbench-detail"
    property alias pageState: pageState
    property alias layerRepeater: layerRepeater
    color: BrannockTheme.surface
    clip: true

    NativeWorkbenchDetailState {
        id: pageState
        host: detailHost
        reduceMotion: NativeMotion.reduceMotion
        onFocusRequested: (depth) => stack.focusBack(depth)
    }

    Keys.onEscapePressed: (event) => {
        pageState.exitCommand()
        event.accepted = true
    }

    // The layer of `depth` that stays (not one sliding out).
    function layerAt(depth) {
        for (let i = 0; i < layerRepeater.count; ++i) {
            const layer = layerRepeater.itemAt(i)
            if (layer && layer.depth === depth && !layer.exiting) return layer
        }
        return null
    }
    function focusBack(depth) {
        const layer = layerAt(depth)
        if (layer) layer.backButton.forceActiveFocus(Qt.OtherFocusReason)
    }

    Item {
        id: layers
        anchors.fill: parent
        // The whole stack takes input only while it is open: the closing
        // stack is visible but inert.
        enabled: !!pageState.view.interactive
        Accessible.ignored: !pageState.view.interactive
        Repeater {
            id: layerRepeater
            model: pageState.layers
            delegate: WorkbenchDetailLayer {
                stackState: pageState
                showsBackOneLevel: !!pageState.view.showsBackOneLevel
                headerEnabled: !!pageState.view.headerEnabled
            }
        }
    }
}
