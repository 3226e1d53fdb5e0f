import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.FirstRun

// What the user mostly does at this computer: the question's options as
// chips that wrap into rows and toggle by click, any number of them, and a
// free text while "other" is chosen. Everything it edits is the page's.
ColumnLayout {
    id: view
    objectName: "native-occupation"
    property QtObject page
    function tr(key) { return page.host.language, page.host.text(key) }
    function font(size) { return page.host.language, page.host.font(size) }
    spacing: 8

    BrannockText {
        Layout.fillWidth: true
        role: "meta"
        wrapMode: Text.Wrap
        text: view.tr("平时主要忙什么？（可不选）")
    }
    NativeOccupationFlow {
        objectName: "native-occupation-chips"
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: view.page.occupationOptions
            T.AbstractButton {
                id: chip
                objectName: "native-occupation-" + modelData.key
                readonly property bool chosen: modelData.selected
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
                text: modelData.label
                Accessible.role: Accessible.CheckBox
                Accessible.checkable: true
                Accessible.checked: chosen
                Accessible.selected: chosen
                contentItem: Text {
                    text: chip.text
                    font: view.font(12)
                    color: chip.chosen ? BrannockTheme.action : BrannockTheme.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    textFormat: Text.PlainText
                }
                background: BrannockShape {
                    capsule: true
                    fillColor: chip.chosen ? BrannockTheme.selected : BrannockTheme.paper
                    strokeWidth: 1
                    strokeColor: chip.chosen ? BrannockTheme.action : BrannockTheme.border
                }
                onClicked: view.page.toggleOccupation(modelData.key)
            }
        }
    }
    BrannockInputField {
        id: otherField
        objectName: "native-occupation-other-text"
        visible: view.page.otherChosen
        Layout.fillWidth: true
        placeholderText: ""
        Accessible.name: view.tr("别的")
        function sync() {
            if (text === view.page.other) return
            const cursor = Math.min(cursorPosition, view.page.other.length)
            text = view.page.other
            cursorPosition = cursor
        }
        Component.onCompleted: sync()
        onTextEdited: {
            view.page.setOther(text)
            sync()
        }
        onAccepted: view.page.submitAbout()
        Connections {
            target: view.page
            function onChanged() { otherField.sync() }
        }
    }
}
