import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Settings

// The account and devices pane: the hosted account (builds with the
// maker's integration), the AI source with the provider and model, the
// pending configuration, per-task models and the service address (builds
// without the integration, or developer tools unlocked), and last the
// connected devices. The rows only show and open sheets; the connection
// sheet saves.
SettingsPaneScaffold {
    id: pane
    objectName: "native-ai-settings"
    readonly property var values: ai.state
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    title: tr("账户与设备")

    NativeAISettings {
        id: ai
        host: settings
    }
    Component.onCompleted: ai.setAppeared(true)
    Component.onDestruction: ai.setAppeared(false)

    // The section keeps its confirmations and notices while the pane shows.
    Loader {
        Layout.fillWidth: true
        active: pane.values.showsAccount === true
        visible: active
        sourceComponent: AccountSection {}
    }

    // The AI group and the advanced section, built while they show, so
    // that their layout is made with what they hold.
    Loader {
        Layout.fillWidth: true
        active: pane.values.showsAI === true
        visible: active
        sourceComponent: ColumnLayout {
            spacing: BrannockSpace.xl

            SettingsFocusRow {
                rowId: "connection"
                visible: pane.values.showsPending === true
                BrannockCard {
                    BrannockSettingsRow {
                        objectName: "native-ai-pending"
                        Layout.leftMargin: BrannockSpace.s
                        Layout.rightMargin: BrannockSpace.s
                        Layout.minimumHeight: 24
                        title: pane.tr("上次模型配置尚未确认")
                        BrannockActionButton {
                            objectName: "native-ai-pending-continue"
                            size: "small"
                            text: pane.tr("继续…")
                            onClicked: ai.openConnection()
                        }
                    }
                }
            }

            SettingsFocusRow {
                rowId: "aiProvider"
                BrannockSettingsGroup {
                    title: pane.tr("AI 来源")

                    // The fixed hosted source.
                    SettingsLabelledValue {
                        visible: pane.values.sourceFixed === true
                        label: pane.tr("使用")
                        value: "Kelwick Cloud"
                    }

                    // The picker: the marks follow the saved provider; a click
                    // only asks for the sheet.
                    ColumnLayout {
                        objectName: "native-ai-source"
                        visible: pane.values.sourceFixed !== true
                        enabled: pane.values.pickerEnabled === true
                        opacity: enabled ? 1 : 0.5
                        Layout.fillWidth: true
                        Layout.leftMargin: BrannockSpace.s
                        Layout.rightMargin: BrannockSpace.s
                        spacing: BrannockSpace.xs
                        Accessible.role: Accessible.Grouping
                        Accessible.name: pane.tr("使用")
                        Text {
                            text: pane.tr("使用")
                            font: BrannockType.body
                            color: BrannockTheme.ink
                            textFormat: Text.PlainText
                        }
                        Repeater {
                            model: [{ value: "byok", label: "自备密钥" }, { value: "local", label: "本地" }]
                            delegate: T.AbstractButton {
                                id: option
                                required property var modelData
                                readonly property bool selected: pane.values.selection === modelData.value
                                objectName: "native-ai-source-" + modelData.value
                                Layout.fillWidth: true
                                implicitHeight: Math.max(28, optionLabel.implicitHeight)
                                focusPolicy: Qt.TabFocus
                                text: pane.tr(modelData.label)
                                Accessible.role: Accessible.RadioButton
                                Accessible.checkable: true
                                Accessible.checked: selected
                                onClicked: ai.chooseSource(modelData.value)
                                contentItem: RowLayout {
                                    spacing: BrannockSpace.s
                                    Rectangle {
                                        objectName: option.selected ? "native-ai-source-mark" : ""
                                        implicitWidth: 14
                                        implicitHeight: 14
                                        radius: 7
                                        color: option.selected ? BrannockTheme.teal : "transparent"
                                        border.width: option.selected ? 0 : 1
                                        border.color: BrannockTheme.secondary
                                        Rectangle {
                                            anchors.centerIn: parent
                                            visible: option.selected
                                            width: 6
                                            height: 6
                                            radius: 3
                                            color: BrannockTheme.paper
                                        }
                                    }
                                    Text {
                                        id: optionLabel
                                        Layout.fillWidth: true
                                        text: option.text
                                        font: BrannockType.body
                                        color: BrannockTheme.ink
                                        textFormat: Text.PlainText
                                    }
                                }
                            }
                        }
                    }

                    SettingsLabelledValue {
                        objectName: "native-ai-provider"
                        visible: pane.values.below === "connection"
                        label: pane.tr("服务商")
                        value: pane.values.provider || ""
                    }
                    SettingsFocusRow {
                        rowId: "aiModel"
                        visible: pane.values.below === "connection"
                        SettingsLabelledValue {
                            objectName: "native-ai-model"
                            label: pane.tr("模型")
                            value: pane.values.model || ""
                        }
                    }
                    RowLayout {
                        visible: pane.values.below === "connection"
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        BrannockActionButton {
                            objectName: "native-ai-edit-connection"
                            size: "small"
                            text: pane.tr("编辑连接…")
                            onClicked: ai.openConnection()
                        }
                    }
                    BrannockText {
                        objectName: "native-ai-administered"
                        visible: pane.values.below === "administered"
                        Layout.fillWidth: true
                        Layout.leftMargin: BrannockSpace.s
                        Layout.rightMargin: BrannockSpace.s
                        wrapMode: Text.Wrap
                        text: pane.tr("模型由服务管理员配置。")
                    }
                }
            }

            // The advanced section.
            BrannockSettingsGroup {
                title: pane.tr("高级")
                SettingsFocusRow {
                    rowId: "routes"
                    BrannockSettingsRow {
                        Layout.leftMargin: BrannockSpace.s
                        Layout.rightMargin: BrannockSpace.s
                        Layout.minimumHeight: 24
                        title: pane.tr("按任务指定模型")
                        BrannockActionButton {
                            objectName: "native-settings-routes-link"
                            size: "small"
                            text: pane.tr("设置…")
                            onClicked: ai.openRoutes()
                        }
                    }
                }
                SettingsFocusRow {
                    rowId: "serviceAddress"
                    visible: (pane.values.serviceAddress || "") !== ""
                    SettingsLabelledValue {
                        objectName: "native-ai-service-address"
                        label: pane.tr("服务地址")
                        value: pane.values.serviceAddress || ""
                        selectable: true
                    }
                }
            }
        }
    }

    NativeCompanionSettingsView {}
}
