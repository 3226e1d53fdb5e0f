import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design

// The details of one device, attached below its info button: the end of
// its id (selectable) and the day its authorization ends. A press outside
// or Escape closes it.
T.Popup {
    id: popover
    property bool shown: false
    property string shortId
    property string expiry
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    x: Math.round((parent.width - width) / 2)
    y: parent.height
    // Above the button where the window has no room for it below.
    onAboutToShow: {
        const bottom = parent.mapToItem(null, 0, parent.height).y
        const room = T.Overlay.overlay ? T.Overlay.overlay.height - bottom - BrannockSpace.s : height
        y = room >= implicitHeight ? parent.height : -implicitHeight
    }
    padding: BrannockSpace.l
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    // Kept inside the window.
    margins: BrannockSpace.s
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    visible: shown
    onClosed: if (shown) companionDevices.closeDetails()

    background: BrannockShape {
        radius: BrannockRadius.container
        fillColor: BrannockTheme.surface
        strokeWidth: 1
        strokeColor: BrannockTheme.border
    }
    contentItem: ColumnLayout {
        objectName: "native-companion-details"
        spacing: BrannockSpace.m
        ColumnLayout {
            spacing: BrannockSpace.xs
            BrannockText { role: "meta"; text: popover.tr("设备编号") }
            TextEdit {
                objectName: "native-companion-details-id"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                font: BrannockType.body
                color: BrannockTheme.ink
                text: popover.shortId
            }
        }
        ColumnLayout {
            spacing: BrannockSpace.xs
            BrannockText { role: "meta"; text: popover.tr("授权到期") }
            BrannockText {
                objectName: "native-companion-details-expiry"
                role: "body"
                text: popover.expiry
            }
        }
    }
}
