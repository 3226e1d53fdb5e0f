import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Settings

// The webhook connection sheet: the receiver type, address, access token,
// signing secret, OpenClaw target fields and handling instructions, saved
// with one button; an unfinished save resumed first; a saved secret
// deleted after a question. The two secret fields are masked, start empty
// every time and never show what is saved. While an operation runs the
// whole form, Close and Escape rest.
Item {
    id: sheet
    objectName: "native-webhook-sheet"
    property NativeWebhookConnection connection: NativeWebhookConnection { host: settings }
    readonly property var values: connection.state
    readonly property bool saving: values.saving === true
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    // A field's label over the field.
    component Labelled: ColumnLayout {
        property string label
        default property alias field: holder.data
        Layout.fillWidth: true
        spacing: BrannockSpace.s
        Text {
            text: parent.label
            font: BrannockType.meta
            color: BrannockTheme.secondary
            textFormat: Text.PlainText
        }
        ColumnLayout {
            id: holder
            Layout.fillWidth: true
            spacing: 0
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsPaneScaffold {
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: sheet.tr("保存连接")
            // The panel draws the paper and its rounded corners.
            color: "transparent"
            enabled: !sheet.saving

            ColumnLayout {
                visible: sheet.values.configurationPending === true
                Layout.fillWidth: true
                spacing: BrannockSpace.m
                BrannockCard {
                    RowLayout {
                        Layout.fillWidth: true
                        BrannockActionButton {
                            objectName: "native-webhook-resume"
                            size: "small"
                            enabled: !sheet.saving
                            text: sheet.tr("恢复上次保存")
                            onClicked: sheet.connection.resume()
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
                SettingsFooter {
                    text: sheet.tr("上次保存尚未完成，请先恢复。")
                }
            }

            BrannockSettingsGroup {
                title: sheet.tr("处理指令")
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 96
                    color: BrannockTheme.paper
                    radius: BrannockRadius.control
                    border.width: 1
                    border.color: BrannockTheme.border
                    Flickable {
                        id: handlingScroll
                        anchors.fill: parent
                        anchors.margins: BrannockSpace.xs
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        T.TextArea.flickable: T.TextArea {
                            objectName: "native-webhook-handling"
                            font: BrannockType.meta
                            color: BrannockTheme.ink
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            selectByMouse: true
                            text: sheet.values.handling || ""
                            onTextChanged: if (activeFocus) sheet.connection.setHandling(text)
                        }
                    }
                }
            }

            BrannockCard {
                spacing: BrannockSpace.m
                enabled: !sheet.saving
                SettingsRadioGroup {
                    title: sheet.tr("接收方式")
                    namePrefix: "native-webhook-preset-"
                    options: sheet.values.presets || []
                    selection: sheet.values.preset || ""
                    onPicked: (id) => sheet.connection.setPreset(id)
                }
                Labelled {
                    label: sheet.tr("服务地址")
                    BrannockInputField {
                        objectName: "native-webhook-url"
                        Layout.fillWidth: true
                        placeholderText: sheet.tr("https://你的接收地址")
                        Accessible.name: sheet.tr("服务地址")
                        text: sheet.values.webhookURL || ""
                        onTextEdited: sheet.connection.setWebhookURL(text)
                    }
                }
                Labelled {
                    label: sheet.tr("访问令牌")
                    BrannockInputField {
                        id: tokenField
                        objectName: "native-webhook-token"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        placeholderText: sheet.tr("访问令牌；留空保留已保存令牌")
                        Accessible.name: sheet.tr("访问令牌")
                        onTextEdited: sheet.connection.setToken(text)
                        // A successful save empties it.
                        readonly property bool typed: sheet.values.tokenTyped === true
                        onTypedChanged: if (!typed && text !== "") clear()
                    }
                }
                Labelled {
                    label: sheet.tr("签名密钥")
                    BrannockInputField {
                        objectName: "native-webhook-secret"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        placeholderText: sheet.tr("签名密钥；留空保留已保存密钥")
                        Accessible.name: sheet.tr("签名密钥")
                        onTextEdited: sheet.connection.setSigningSecret(text)
                        readonly property bool typed: sheet.values.secretTyped === true
                        onTypedChanged: if (!typed && text !== "") clear()
                    }
                }
                ColumnLayout {
                    visible: sheet.values.preset === "openclaw"
                    Layout.fillWidth: true
                    spacing: BrannockSpace.m
                    SettingsRadioGroup {
                        title: sheet.tr("OpenClaw 目标")
                        namePrefix: "native-webhook-target-"
                        options: [{value: "agent", label: "Agent"}, {value: "wake", label: "Wake"}]
                        selection: sheet.values.openClawTarget || ""
                        onPicked: (id) => sheet.connection.setOpenClawTarget(id)
                    }
                    Labelled {
                        label: "Agent ID"
                        BrannockInputField {
                            objectName: "native-webhook-agent-id"
                            Layout.fillWidth: true
                            placeholderText: "Agent ID"
                            Accessible.name: "Agent ID"
                            text: sheet.values.agentID || ""
                            onTextEdited: sheet.connection.setAgentID(text)
                        }
                    }
                    Labelled {
                        label: "Channel"
                        BrannockInputField {
                            objectName: "native-webhook-channel"
                            Layout.fillWidth: true
                            placeholderText: "Channel"
                            Accessible.name: "Channel"
                            text: sheet.values.channel || ""
                            onTextEdited: sheet.connection.setChannel(text)
                        }
                    }
                    Labelled {
                        label: "To"
                        BrannockInputField {
                            objectName: "native-webhook-recipient"
                            Layout.fillWidth: true
                            placeholderText: "To"
                            Accessible.name: "To"
                            text: sheet.values.recipient || ""
                            onTextEdited: sheet.connection.setRecipient(text)
                        }
                    }
                }
                BrannockText {
                    objectName: sheet.values.savedShown === true ? "native-webhook-saved" : ""
                    visible: sheet.values.savedShown === true
                    role: "meta"
                    color: BrannockTheme.action
                    text: sheet.tr("已保存")
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.minimumHeight: 24
                    BrannockActionButton {
                        objectName: "native-webhook-delete-token"
                        visible: sheet.values.hasBearerToken === true
                        size: "small"
                        destructive: true
                        text: sheet.tr("删除访问令牌")
                        onClicked: sheet.connection.requestDelete("bearerToken")
                    }
                    BrannockActionButton {
                        objectName: "native-webhook-delete-secret"
                        visible: sheet.values.hasSigningSecret === true
                        size: "small"
                        destructive: true
                        text: sheet.tr("删除签名密钥")
                        onClicked: sheet.connection.requestDelete("signingSecret")
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: BrannockSpace.page
            spacing: BrannockSpace.m
            Item { Layout.fillWidth: true }
            BrannockActionButton {
                objectName: "native-webhook-close"
                enabled: !sheet.saving
                text: sheet.tr("关闭")
                onClicked: sheet.connection.close()
            }
            BrannockActionButton {
                objectName: "native-webhook-save"
                prominent: true
                enabled: sheet.values.saveEnabled === true
                text: sheet.values.saveLabel || ""
                onClicked: sheet.connection.save()
            }
        }
    }

    // "删除推送凭据？" over the sheet; any way out of it forgets the question.
    FocusScope {
        id: question
        anchors.fill: parent
        visible: (sheet.values.deleteCredential || "") !== ""
        onVisibleChanged: if (visible) forceActiveFocus()
        Keys.onEscapePressed: (event) => {
            event.accepted = true
            sheet.connection.cancelDelete()
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        Rectangle {
            anchors.fill: parent
            color: "#000000"
            opacity: 0.15
        }
        Rectangle {
            objectName: question.visible ? "native-webhook-delete-dialog" : ""
            anchors.centerIn: parent
            width: Math.min(380, parent.width - 2 * BrannockSpace.l)
            height: dialog.implicitHeight + 2 * BrannockSpace.l
            color: BrannockTheme.surface
            radius: BrannockRadius.container
            border.color: BrannockTheme.border
            ColumnLayout {
                id: dialog
                anchors.fill: parent
                anchors.margins: BrannockSpace.l
                spacing: BrannockSpace.m
                BrannockText {
                    Layout.fillWidth: true
                    role: "heading"
                    wrapMode: Text.Wrap
                    text: sheet.tr("删除推送凭据？")
                }
                BrannockText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.tr("删除后，需要此凭据的事件推送将不可用，直到重新设置。")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: BrannockSpace.s
                    Item { Layout.fillWidth: true }
                    BrannockActionButton {
                        objectName: "native-webhook-delete-cancel"
                        text: sheet.tr("取消")
                        onClicked: sheet.connection.cancelDelete()
                    }
                    BrannockActionButton {
                        objectName: "native-webhook-delete-confirm"
                        destructive: true
                        text: sheet.tr("删除")
                        onClicked: sheet.connection.confirmDelete()
                    }
                }
            }
        }
    }
}
