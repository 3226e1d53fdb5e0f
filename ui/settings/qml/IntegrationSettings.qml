import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Settings

// The integrations block at the end of the general pane: the root page
// lists coding-agent intake and event push where they are offered, and each
// opens its own page under a back row. Paths, workspace roots and the
// connection instructions come from outside and are shown as plain text.
ColumnLayout {
    id: block
    objectName: "native-integration-settings"
    // The block's values are taken once it is complete: a section that
    // appears while the layout is still being built would not be laid out.
    property bool completed: false
    readonly property var values: completed ? integrationState.view : ({})
    readonly property string page: values.page || "root"
    readonly property var sections: values.sections || []
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Layout.fillWidth: true
    spacing: BrannockSpace.m
    Component.onCompleted: completed = true

    NativeIntegrationSettingsState {
        id: integrationState
        host: settings
    }

    // Back to the list.
    T.AbstractButton {
        objectName: "native-integrations-back"
        visible: block.page !== "root"
        Layout.minimumHeight: 24
        implicitWidth: back.implicitWidth
        implicitHeight: Math.max(24, back.implicitHeight)
        text: block.tr("集成")
        Accessible.name: text
        onClicked: integrationState.back()
        contentItem: RowLayout {
            id: back
            spacing: BrannockSpace.xs
            BrannockSymbol {
                name: "chevron.right"
                rotation: 180
                color: BrannockTheme.teal
                size: 10
            }
            Text {
                text: block.tr("集成")
                font: BrannockType.meta
                color: BrannockTheme.teal
                textFormat: Text.PlainText
            }
        }
    }

    // The root page: "Agent" over its rows.
    ColumnLayout {
        visible: block.page === "root"
        Layout.fillWidth: true
        spacing: BrannockSpace.m
        BrannockText {
            Layout.leftMargin: BrannockSpace.xs
            role: "label"
            text: block.tr("Agent")
        }
        BrannockCard {
            visible: (block.values.rootRows || []).length > 0
            spacing: BrannockSpace.s
            Repeater {
                model: block.values.rootRows || []
                delegate: SettingsFocusRow {
                    required property var modelData
                    rowId: modelData.row
                    T.AbstractButton {
                        objectName: "native-integrations-open-" + modelData.id
                        Layout.fillWidth: true
                        Layout.leftMargin: BrannockSpace.s
                        Layout.rightMargin: BrannockSpace.s
                        implicitHeight: Math.max(24, rootLabel.implicitHeight)
                        text: modelData.title
                        Accessible.name: modelData.title
                        onClicked: integrationState.openPage(modelData.id)
                        contentItem: RowLayout {
                            id: rootLabel
                            spacing: BrannockSpace.m
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: BrannockSpace.s
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.title
                                    font: BrannockType.body
                                    color: BrannockTheme.ink
                                    textFormat: Text.PlainText
                                }
                                Text {
                                    objectName: modelData.detail !== "" ? "native-integrations-pending" : ""
                                    visible: modelData.detail !== ""
                                    Layout.fillWidth: true
                                    text: modelData.detail
                                    font: BrannockType.meta
                                    color: BrannockTheme.warning
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                }
                            }
                            BrannockSymbol {
                                name: "chevron.right"
                                color: BrannockTheme.secondary
                                size: 10
                            }
                        }
                    }
                }
            }
        }
        SettingsFooter {
            objectName: block.values.unavailableFooter === true ? "native-integrations-unavailable" : ""
            visible: block.values.unavailableFooter === true
            text: block.tr("当前服务不支持事件推送。")
        }
    }

    // A section page; nothing under the back row once its section is no
    // longer offered. Loaded only while shown, so its search row is the
    // only one of its id.
    Loader {
        Layout.fillWidth: true
        active: block.page === "external" && block.sections.indexOf("external") >= 0
        visible: active
        sourceComponent: IntegrationIntakePage {
            values: block.values
            integrations: integrationState
        }
    }
    Loader {
        Layout.fillWidth: true
        active: block.page === "webhook" && block.sections.indexOf("webhook") >= 0
        visible: active
        sourceComponent: IntegrationEventPushPage {
            values: block.values
            integrations: integrationState
        }
    }
}
