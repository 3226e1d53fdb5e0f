import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// Event push: the connection sheet and the synthetic test, then the policy
// (detail level, the three kinds of events, the push switch), each change
// written at once; the last test's outcome below.
ColumnLayout {
    id: push
    objectName: "native-integrations-webhook"
    property var values: ({})
    property NativeIntegrationSettingsState integrations
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Layout.fillWidth: true
    spacing: BrannockSpace.m

    BrannockCard {
        spacing: BrannockSpace.s
        BrannockSettingsRow {
            Layout.minimumHeight: 24
            Layout.leftMargin: BrannockSpace.s
            Layout.rightMargin: BrannockSpace.s
            title: push.tr("保存连接")
            BrannockActionButton {
                objectName: "native-webhook-edit"
                size: "small"
                text: push.tr("编辑连接…")
                onClicked: push.integrations.openWebhook()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: BrannockSpace.s
            Item { Layout.fillWidth: true }
            BrannockActionButton {
                objectName: "native-webhook-test"
                size: "small"
                text: push.tr("发送合成测试")
                onClicked: push.integrations.sendTest()
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: BrannockSpace.m
        BrannockCard {
            spacing: BrannockSpace.s
            SettingsRadioGroup {
                Layout.leftMargin: BrannockSpace.s
                title: push.tr("推送详细程度")
                namePrefix: "native-webhook-detail-"
                options: push.values.detailOptions || []
                selection: push.values.detailLevel || ""
                onPicked: (id) => push.integrations.setDetailLevel(id)
            }
            Repeater {
                model: push.values.scopes || []
                delegate: SettingsToggleRow {
                    required property var modelData
                    objectName: "native-webhook-scope-" + modelData.key
                    title: modelData.label
                    checked: modelData.on === true
                    onToggled: (value) => push.integrations.setScope(modelData.key, value)
                }
            }
            SettingsToggleRow {
                objectName: "native-webhook-enabled"
                title: push.tr("启用事件推送")
                checked: push.values.pushEnabled === true
                onToggled: (value) => push.integrations.setPushEnabled(value)
            }
        }
        SettingsFooter {
            objectName: (push.values.testResult || "") !== "" ? "native-webhook-test-result" : ""
            visible: text !== ""
            text: push.values.testResult || ""
        }
    }
}
