import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design

// A modal question in the window: its title always shown, the message, the
// confirming button and Cancel. A destructive confirmation draws its
// button in the destructive colour. Enter confirms, Escape cancels, and so
// do the buttons; a click beside the dialog does nothing. The texts are
// given already in the interface language.
T.Dialog {
    id: dialog
    property string message
    property string confirmTitle
    property bool destructive: false
    property QtObject host: typeof firstRunHost !== "undefined" ? firstRunHost : null
    readonly property string cancelTitle: host ? (host.language, host.text("取消")) : "取消"

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.NoAutoClose
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: parent ? Math.min(360, parent.width - 2 * BrannockSpace.l) : 360
    padding: BrannockSpace.l
    topPadding: BrannockSpace.l
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

    background: BrannockShape {
        radius: BrannockRadius.container
        fillColor: BrannockTheme.surface
        strokeWidth: 1
        strokeColor: BrannockTheme.border
    }

    contentItem: FocusScope {
        id: scope
        objectName: "native-confirmation-dialog"
        focus: true
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Keys.onEscapePressed: (event) => { event.accepted = true; dialog.reject() }
        Keys.onReturnPressed: (event) => { event.accepted = true; dialog.accept() }
        Keys.onEnterPressed: (event) => { event.accepted = true; dialog.accept() }

        ColumnLayout {
            id: content
            width: scope.width
            spacing: BrannockSpace.m
            BrannockText {
                objectName: "native-confirmation-title"
                Layout.fillWidth: true
                role: "heading"
                wrapMode: Text.Wrap
                text: dialog.title
            }
            BrannockText {
                objectName: "native-confirmation-message"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.message
            }
            // The buttons at the trailing edge, the confirming one last; a
            // long title in a narrow window moves Cancel to a row above it.
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: BrannockSpace.s
                layoutDirection: Qt.RightToLeft
                spacing: BrannockSpace.s
                BrannockActionButton {
                    objectName: "native-confirmation-confirm"
                    // A destructive confirmation is drawn as the design's
                    // destructive role: its label in the destructive colour.
                    prominent: !dialog.destructive
                    destructive: dialog.destructive
                    size: "regular"
                    text: dialog.confirmTitle
                    onClicked: dialog.accept()
                }
                BrannockActionButton {
                    objectName: "native-confirmation-cancel"
                    prominent: false
                    size: "regular"
                    text: dialog.cancelTitle
                    onClicked: dialog.reject()
                }
            }
        }
    }
}
