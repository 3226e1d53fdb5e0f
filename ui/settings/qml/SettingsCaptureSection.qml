import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// Capture troubleshooting: the health of screen recognition with its
// retry, the last failure and the time of the last success.
ColumnLayout {
    id: section
    property var values: ({})
    signal retry()
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Layout.fillWidth: true
    spacing: BrannockSpace.s

    SettingsFocusRow {
        rowId: "device.capture.health"
        BrannockSettingsRow {
            Layout.leftMargin: BrannockSpace.s
            Layout.rightMargin: BrannockSpace.s
            title: section.tr("屏幕识别")
            BrannockText {
                objectName: "native-capture-status"
                role: "body"
                color: BrannockTheme.secondary
                text: section.values.captureStatus || ""
            }
            BrannockActionButton {
                objectName: "native-capture-retry"
                size: "small"
                enabled: section.values.retrying !== true
                text: section.values.retryLabel || ""
                onClicked: section.retry()
            }
        }
    }
    BrannockText {
        objectName: "native-capture-failure"
        visible: (section.values.captureFailure || "") !== ""
        Layout.fillWidth: true
        Layout.leftMargin: BrannockSpace.s
        role: "body"
        color: BrannockTheme.warning
        wrapMode: Text.Wrap
        text: section.values.captureFailure || ""
    }
    BrannockSettingsRow {
        objectName: "native-capture-last-success"
        visible: (section.values.captureLastSuccess || "") !== ""
        Layout.leftMargin: BrannockSpace.s
        Layout.rightMargin: BrannockSpace.s
        title: section.tr("最近成功")
        BrannockText {
            role: "body"
            color: BrannockTheme.secondary
            text: section.values.captureLastSuccess || ""
        }
    }
}
