import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// The receipt of a correction the character made to the activity records:
// its summary, Undo while the correction stands ("已撤销" once it is
// undone) and, after a failed undo, the failure in the warning colour.
// Whatever page holds it hands it the correction object.
ColumnLayout {
    id: receipt
    objectName: pageState.view.accessibilityID || "native-correction-"
    property var correction
    property alias pageState: pageState
    spacing: BrannockSpace.xs

    NativeCorrectionReceiptState {
        id: pageState
        host: detailHost
        correction: receipt.correction
    }

    // The summary takes the width the trailing control leaves; both sit on
    // the summary's first baseline.
    Item {
        id: firstRow
        Layout.fillWidth: true
        readonly property Item trailing: undo.visible ? undo : undoneText
        readonly property real summaryY: Math.max(0, trailing.baselineOffset - summary.baselineOffset)
        implicitHeight: Math.max(summaryY + summary.implicitHeight,
                                 summaryY + summary.baselineOffset - trailing.baselineOffset + trailing.height)
        Text {
            id: summary
            objectName: "summary"
            x: 0
            y: firstRow.summaryY
            width: Math.max(0, firstRow.width - firstRow.trailing.width - BrannockSpace.s)
            text: pageState.view.summary || ""
            font: BrannockType.meta
            color: BrannockTheme.secondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        BrannockQuietButton {
            id: undo
            objectName: "native-correction-undo"
            x: firstRow.width - width
            y: summary.y + summary.baselineOffset - baselineOffset
            visible: !!pageState.view.showsButton
            enabled: !!pageState.view.buttonEnabled
            font: BrannockType.meta
            text: pageState.view.buttonTitle || ""
            onClicked: pageState.press()
        }
        Text {
            id: undoneText
            objectName: "native-correction-undone"
            x: firstRow.width - width
            y: summary.y + summary.baselineOffset - baselineOffset
            visible: !!pageState.view.undone
            text: (NativeLanguage.language, NativeLanguage.text("已撤销"))
            font: BrannockType.meta
            color: BrannockTheme.secondary
            textFormat: Text.PlainText
        }
    }
    TextEdit {
        objectName: "native-correction-failure"
        Layout.fillWidth: true
        visible: !!pageState.view.hasFailure
        readOnly: true
        selectByMouse: true
        text: pageState.view.failureText || ""
        font: BrannockType.meta
        color: BrannockTheme.warning
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        selectionColor: BrannockTheme.tint
        selectedTextColor: BrannockTheme.warning
    }
}
