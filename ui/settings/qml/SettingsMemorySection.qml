import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Settings

// What the character remembers: the advice to ask her in chat, and the
// button that clears it all after a question in the window. A failed clear
// leaves its message under the button until the next attempt starts. The
// section keeps its state as long as it is shown; shown again, it starts
// afresh.
ColumnLayout {
    id: section
    objectName: "native-memory-settings"
    property NativeMemorySection memory: NativeMemorySection { host: settings }
    readonly property var values: memory.state
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Layout.fillWidth: true
    Layout.minimumHeight: 24
    spacing: BrannockSpace.m

    BrannockText {
        Layout.leftMargin: BrannockSpace.xs
        role: "label"
        text: section.tr("她记得的事")
    }
    BrannockCard {
        spacing: BrannockSpace.s
        BrannockText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: section.tr("想让她忘掉什么，在对话里直接跟她说。")
        }
        RowLayout {
            Layout.fillWidth: true
            BrannockActionButton {
                objectName: "native-memory-clear"
                size: "small"
                text: section.tr("清空她记得的事…")
                enabled: section.values.buttonEnabled === true
                onClicked: section.memory.requestClear()
            }
            Item { Layout.fillWidth: true }
        }
        BrannockText {
            objectName: section.values.failure ? "native-memory-failure" : ""
            visible: !!section.values.failure
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: BrannockTheme.warning
            text: section.values.failure || ""
        }
    }

    // The question, modal over the whole window.
    T.Dialog {
        id: dialog
        parent: T.Overlay.overlay
        visible: section.values.confirm === true
        modal: true
        focus: true
        closePolicy: T.Popup.NoAutoClose
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        width: parent ? Math.min(380, parent.width - 2 * BrannockSpace.l) : 380
        padding: BrannockSpace.l
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        // However it goes away, the question is over.
        onClosed: section.memory.cancel()

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
        background: BrannockShape {
            radius: BrannockRadius.container
            fillColor: BrannockTheme.surface
            strokeWidth: 1
            strokeColor: BrannockTheme.border
        }
        contentItem: FocusScope {
            id: scope
            objectName: "native-memory-dialog"
            focus: true
            implicitWidth: content.implicitWidth
            implicitHeight: content.implicitHeight
            Keys.onEscapePressed: (event) => { event.accepted = true; section.memory.cancel() }

            ColumnLayout {
                id: content
                width: scope.width
                spacing: BrannockSpace.m
                BrannockText {
                    Layout.fillWidth: true
                    role: "heading"
                    wrapMode: Text.Wrap
                    text: section.tr("清空她记得的事？")
                }
                BrannockText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: section.tr("会清掉她记得的事、相处时你提过的要求和共同的梗。聊天记录、关系值和手头的事都会保留。她以后不会再翻清空前的聊天。此操作不可撤销。")
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.topMargin: BrannockSpace.s
                    layoutDirection: Qt.RightToLeft
                    spacing: BrannockSpace.s
                    BrannockActionButton {
                        objectName: "native-memory-confirm"
                        destructive: true
                        text: section.tr("清空")
                        onClicked: section.memory.confirmClear()
                    }
                    BrannockActionButton {
                        objectName: "native-memory-cancel"
                        text: section.tr("取消")
                        onClicked: section.memory.cancel()
                    }
                }
            }
        }
    }
}
