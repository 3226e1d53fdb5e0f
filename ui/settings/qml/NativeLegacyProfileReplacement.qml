import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Settings

// Replacing this profile with a 1.3.5 profile: the button picks the folder,
// a question over the window confirms, and the store's import does the
// rest; its outcome shows under the button. Absent unless connected in an
// edition that lets the user pick the folder or found one.
ColumnLayout {
    id: section
    property var values: ({})
    property NativeRecordsPaneState records
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    objectName: "native-settings-legacy-profile"
    visible: values.legacyShown === true
    Layout.fillWidth: true
    spacing: BrannockSpace.s

    BrannockCard {
        spacing: BrannockSpace.s
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.s
            Layout.rightMargin: BrannockSpace.s
            BrannockActionButton {
                objectName: "native-settings-replace-legacy-profile"
                size: "small"
                enabled: section.values.legacyDisabled !== true
                text: section.tr("用 1.3.5 资料替换")
                onClicked: section.records.chooseLegacyProfile()
            }
            Item { Layout.fillWidth: true }
        }
        BrannockNotice {
            objectName: "native-settings-legacy-notice"
            visible: (section.values.legacyNotice || "") !== ""
            Layout.leftMargin: BrannockSpace.s
            Layout.rightMargin: BrannockSpace.s
            text: section.values.legacyNotice || ""
        }
    }

    // The question follows the model: up while it asks, whichever way it
    // went away.
    readonly property bool confirming: visible && values.legacyConfirming === true
    onConfirmingChanged: confirming ? dialog.open() : dialog.close()

    T.Dialog {
        id: dialog
        parent: T.Overlay.overlay
        modal: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        width: parent ? Math.min(380, parent.width - 2 * BrannockSpace.l) : 380
        padding: BrannockSpace.l
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        // However it goes away without the replace, the question is over.
        onClosed: section.records.cancelLegacyProfile()

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
        background: BrannockShape {
            radius: BrannockRadius.container
            fillColor: BrannockTheme.surface
            strokeWidth: 1
            strokeColor: BrannockTheme.border
        }
        contentItem: ColumnLayout {
            objectName: "native-settings-legacy-dialog"
            spacing: BrannockSpace.m
            BrannockText {
                Layout.fillWidth: true
                role: "heading"
                wrapMode: Text.Wrap
                text: section.tr("替换当前资料？")
            }
            BrannockText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: section.tr("当前资料会被所选 1.3.5 资料替换，无法撤销。")
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: BrannockSpace.s
                layoutDirection: Qt.RightToLeft
                spacing: BrannockSpace.s
                BrannockActionButton {
                    objectName: "native-settings-legacy-confirm"
                    destructive: true
                    text: section.tr("用所选资料替换")
                    onClicked: section.records.replaceLegacyProfile()
                }
                BrannockActionButton {
                    objectName: "native-settings-legacy-cancel"
                    text: section.tr("取消")
                    onClicked: section.records.cancelLegacyProfile()
                }
            }
        }
    }
}
