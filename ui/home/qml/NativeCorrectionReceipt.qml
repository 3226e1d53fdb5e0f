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

    RowLayout {
        Layout.fillWidth: true
        spacing: BrannockSpace.s
        Text {
            objectName: "summary"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBaseline
            text: pageState.view.summary || ""
            font: BrannockType.meta
            color: BrannockTheme.secondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        BrannockQuietButton {
            objectName: "native-correction-undo"
            Layout.alignment: Qt.AlignBaseline
            visible: !!pageState.view.showsButton
            enabled: !!pageState.view.buttonEnabled
            font: BrannockType.meta
            text: pageState.view.buttonTitle || ""
            onClicked: pageState.press()
        }
        Text {
            objectName: "native-correction-undone"
            Layout.alignment: Qt.AlignBaseline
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
