import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// Coding-agent intake: the two switches, the workspace choice and list, the
// receiver's line with the connection instructions, and the hook repair and
// token rotation. Every control shows what the store publishes; the
// workspace controls rest while a workspace operation runs.
ColumnLayout {
    id: intake
    objectName: "native-integrations-external"
    property var values: ({})
    property NativeIntegrationSettingsState integrations
    readonly property bool authorizing: values.workspaceAuthorizing === true
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Layout.fillWidth: true
    spacing: BrannockSpace.m

    ColumnLayout {
        Layout.fillWidth: true
        spacing: BrannockSpace.m
        BrannockCard {
            spacing: BrannockSpace.s
            SettingsToggleRow {
                rowId: "externalAgentActivity.enabled"
                title: intake.tr("接收外部 Agent 活动")
                checked: intake.values.intakeEnabled === true
                onToggled: (value) => intake.integrations.setIntakeEnabled(value)
            }
            SettingsToggleRow {
                objectName: "native-integrations-notify-waits"
                enabled: intake.values.intakeEnabled === true
                title: intake.tr("Agent 等我回复时，让她告诉我")
                checked: intake.values.notifyWaits !== false
                onToggled: (value) => intake.integrations.setNotifyWaits(value)
            }
            RowLayout {
                Layout.fillWidth: true
                BrannockActionButton {
                    objectName: "native-integrations-choose-workspace"
                    size: "small"
                    enabled: !intake.authorizing
                    text: intake.tr("选择工作区…")
                    onClicked: intake.integrations.chooseWorkspace()
                }
                Item { Layout.fillWidth: true }
            }
            ColumnLayout {
                visible: (intake.values.workspacePath || "") !== ""
                Layout.fillWidth: true
                spacing: BrannockSpace.s
                TextEdit {
                    objectName: "native-integrations-chosen-path"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    textFormat: TextEdit.PlainText
                    font: BrannockType.meta
                    color: BrannockTheme.ink
                    text: intake.values.workspacePath || ""
                }
                BrannockText {
                    Layout.fillWidth: true
                    role: "meta"
                    wrapMode: Text.Wrap
                    text: intake.tr("允许此工作区的 Agent 摘要用于活动整理。")
                }
                RowLayout {
                    Layout.fillWidth: true
                    BrannockActionButton {
                        objectName: "native-integrations-allow-workspace"
                        size: "small"
                        enabled: !intake.authorizing
                        text: intake.tr("允许此工作区")
                        onClicked: intake.integrations.confirmWorkspace()
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            Repeater {
                model: intake.values.workspaces || []
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    objectName: "native-integrations-workspace-" + index
                    Layout.fillWidth: true
                    Layout.minimumHeight: 24
                    enabled: !intake.authorizing
                    Text {
                        Layout.fillWidth: true
                        text: modelData.rootPath
                        font: BrannockType.meta
                        color: BrannockTheme.ink
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                    }
                    BrannockActionButton {
                        objectName: "native-integrations-workspace-" + index + "-action"
                        size: "small"
                        text: intake.tr(modelData.allowed ? "禁止" : "允许")
                        onClicked: intake.integrations.workspaceAction(index)
                    }
                }
            }
        }
        SettingsFooter {
            objectName: intake.values.permissionSyncPending === true ? "native-integrations-sync-pending" : ""
            visible: intake.values.permissionSyncPending === true
            text: intake.tr("服务授权仍待确认；本机接收保持关闭。")
        }
    }

    BrannockSettingsGroup {
        title: intake.tr("接收状态与安装命令")
        BrannockText {
            objectName: "native-integrations-receiver-status"
            Layout.fillWidth: true
            role: "meta"
            wrapMode: Text.Wrap
            text: intake.values.statusLine || ""
        }
        RowLayout {
            Layout.fillWidth: true
            BrannockActionButton {
                objectName: "native-integrations-instructions"
                size: "small"
                text: intake.tr("查看连接说明")
                onClicked: intake.integrations.readInstructions()
            }
            Item { Layout.fillWidth: true }
        }
        TextEdit {
            objectName: "native-integrations-instructions-text"
            visible: text !== ""
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            textFormat: TextEdit.PlainText
            // The meta size in the monospaced face.
            font.family: "monospace"
            font.pixelSize: BrannockType.meta.pixelSize
            color: BrannockTheme.ink
            text: intake.values.installInstructions || ""
        }
        RowLayout {
            visible: (intake.values.installInstructions || "") !== ""
            Layout.fillWidth: true
            BrannockCopyButton {
                objectName: "native-integrations-copy-instructions"
                title: intake.tr("复制连接说明")
                copyText: intake.values.installInstructions || ""
            }
            Item { Layout.fillWidth: true }
        }
    }

    BrannockSettingsGroup {
        title: intake.tr("高级")
        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 24
            spacing: BrannockSpace.m
            BrannockActionButton {
                objectName: "native-integrations-repair"
                size: "small"
                text: intake.tr("修复 Agent Hooks")
                onClicked: intake.integrations.repairHooks()
            }
            BrannockActionButton {
                objectName: "native-integrations-rotate"
                size: "small"
                text: intake.tr("轮换接收令牌")
                onClicked: intake.integrations.rotateToken()
            }
            Item { Layout.fillWidth: true }
        }
    }
}
