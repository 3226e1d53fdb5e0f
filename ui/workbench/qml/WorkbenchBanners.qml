import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Workbench

// The status strips at the top of the content: what the start-up does and
// how far it got, a failure while a session is bound, and the character
// asking to say something. Each shows only while the models say so.
ColumnLayout {
    id: banners
    function tr(key) { return workbenchModel.language, workbenchModel.text(key) }
    spacing: 0

    Rectangle {
        objectName: "native-startup-banner"
        Layout.fillWidth: true
        visible: workbenchModel.startupVisible
        color: BrannockTheme.attention
        implicitHeight: startup.implicitHeight + 2 * BrannockSpace.m
        RowLayout {
            id: startup
            anchors.fill: parent
            anchors.margins: BrannockSpace.m
            spacing: BrannockSpace.s
            BrannockSymbol {
                objectName: "native-startup-activity"
                visible: workbenchModel.startupActivity
                name: "progress"
                size: 14
                color: BrannockTheme.secondary
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: workbenchModel.startupActivity && !NativeMotion.reduceMotion
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: BrannockSpace.xs
                BrannockText {
                    objectName: "native-startup-phase"
                    Layout.fillWidth: true
                    role: "meta"
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: workbenchModel.startupPhase
                }
                Rectangle {
                    objectName: "native-startup-progress"
                    visible: workbenchModel.startupFilesVisible
                    Layout.preferredWidth: 180
                    implicitHeight: 4
                    radius: 2
                    color: BrannockTheme.inset
                    property real value: workbenchModel.startupFilesCompleted
                    property real total: workbenchModel.startupFilesTotal
                    Rectangle {
                        width: parent.total > 0 ? parent.width * parent.value / parent.total : 0
                        height: parent.height
                        radius: 2
                        color: BrannockTheme.action
                    }
                }
                BrannockText {
                    objectName: "native-startup-files"
                    visible: workbenchModel.startupFilesVisible
                    role: "meta"
                    text: workbenchModel.startupFilesText
                }
            }
            BrannockQuietButton {
                objectName: "native-startup-retry"
                text: banners.tr("重试")
                enabled: workbenchModel.startupRetryEnabled
                onClicked: workbenchModel.retry()
            }
            BrannockQuietButton {
                objectName: "native-startup-logs"
                visible: workbenchModel.startupShowsLogs
                text: banners.tr("查看日志")
                onClicked: workbenchModel.showLogs()
            }
        }
    }

    Rectangle {
        objectName: "native-error-banner"
        Layout.fillWidth: true
        visible: workbenchModel.errorVisible
        color: BrannockTheme.attention
        implicitHeight: error.implicitHeight + 2 * BrannockSpace.s
        RowLayout {
            id: error
            anchors.fill: parent
            anchors.leftMargin: BrannockSpace.m
            anchors.rightMargin: BrannockSpace.m
            anchors.topMargin: BrannockSpace.s
            anchors.bottomMargin: BrannockSpace.s
            spacing: BrannockSpace.s
            WorkbenchSymbol {
                name: "exclamationmark.circle"
                size: 14
                color: BrannockTheme.warning
            }
            BrannockText {
                objectName: "native-startup-error"
                Layout.fillWidth: true
                role: "meta"
                color: BrannockTheme.warning
                // Wraps rather than cuts: a narrow window still shows the
                // whole sentence in every language.
                wrapMode: Text.Wrap
                text: workbenchModel.errorHint
            }
            BrannockQuietButton {
                objectName: "native-error-retry"
                text: banners.tr("重试")
                enabled: workbenchModel.errorRetryEnabled
                onClicked: workbenchModel.retry()
            }
            BrannockQuietButton {
                objectName: "native-error-logs"
                text: banners.tr("查看日志")
                onClicked: workbenchModel.showLogs()
            }
            BrannockQuietButton {
                id: dismiss
                objectName: "native-dismiss-error"
                Accessible.name: banners.tr("关闭错误提示")
                onClicked: workbenchModel.dismissError()
                contentItem: Item {
                    WorkbenchSymbol {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 12
                        color: dismiss.foreground
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "native-attention-banner"
        Layout.fillWidth: true
        visible: workbenchModel.attentionVisible
        color: BrannockTheme.tint
        implicitHeight: attention.implicitHeight + 2 * BrannockSpace.m
        RowLayout {
            id: attention
            anchors.fill: parent
            anchors.margins: BrannockSpace.m
            spacing: BrannockSpace.s
            WorkbenchSymbol {
                name: "bubble.left"
                size: 14
                color: BrannockTheme.teal
            }
            BrannockText {
                Layout.fillWidth: true
                role: "meta"
                wrapMode: Text.Wrap
                text: banners.tr("Brannock 想说句话")
            }
            BrannockQuietButton {
                objectName: "native-attention-listen"
                text: banners.tr("听听")
                onClicked: workbenchModel.approveAttention()
            }
            BrannockQuietButton {
                objectName: "native-attention-later"
                text: banners.tr("稍后")
                onClicked: workbenchModel.postponeAttention()
            }
        }
    }
}
