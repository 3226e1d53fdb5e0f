import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Workbench

// The strip under the banners while automatic recording is held up: why,
// and the one action that moves it on.
Rectangle {
    id: line
    function tr(key) { return workbenchModel.language, workbenchModel.text(key) }
    function actionTitle(action) {
        return action === "retryCheck" ? tr("重试记录检查")
             : action === "showLogs" ? tr("查看日志")
             : action === "restart" ? tr("重启应用")
             : tr("继续检查")
    }
    function run(action) {
        if (action === "retryCheck") workbenchModel.retryRecordingCheck()
        else if (action === "showLogs") workbenchModel.showLogs()
        else if (action === "restart") workbenchModel.restartApp()
        else workbenchModel.continueSetup()
    }
    objectName: "native-recording-status"
    visible: workbenchModel.recordingVisible
    color: BrannockTheme.attention
    implicitHeight: row.implicitHeight + 2 * BrannockSpace.s
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: BrannockSpace.m
        anchors.rightMargin: BrannockSpace.m
        anchors.topMargin: BrannockSpace.s
        anchors.bottomMargin: BrannockSpace.s
        spacing: BrannockSpace.s
        WorkbenchSymbol {
            name: "info.circle"
            size: 14
            color: BrannockTheme.warning
        }
        BrannockText {
            objectName: "native-recording-message"
            Layout.fillWidth: true
            role: "meta"
            color: BrannockTheme.warning
            wrapMode: Text.Wrap
            text: workbenchModel.recordingMessage
        }
        BrannockActionButton {
            objectName: "native-recording-screen-permission"
            visible: workbenchModel.recordingOffersScreenRecording
            text: line.tr("设置屏幕录制权限")
            onClicked: workbenchModel.setUpScreenRecording()
        }
        RowLayout {
            spacing: BrannockSpace.m
            Repeater {
                model: workbenchModel.recordingActions
                delegate: BrannockActionButton {
                    required property string modelData
                    objectName: "native-recording-" + modelData
                    font: BrannockType.meta
                    text: line.actionTitle(modelData)
                    onClicked: line.run(modelData)
                }
            }
        }
    }
}
