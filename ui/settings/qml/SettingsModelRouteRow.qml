import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// One task's row of the routes sheet: a header of at least 48 with the
// task's title and the connection it uses (provider id / model · Override
// or Uses default, as published), opening onto the task's draft: its own
// switch, and while that is on the provider, model and service address,
// then "Saved" and the Save button. While the row saves, or while the
// model configuration cannot be edited, the content is off; the row still
// opens. Every value shown is the draft's, read back from the model after
// each edit.
ColumnLayout {
    id: row
    property string taskId
    property var routing
    readonly property var draft: (routing && routing.state.rows) ? routing.state.rows[taskId] || ({}) : ({})
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }
    // Text being composed by an input method becomes part of the draft
    // before anything compares or saves it.
    function commitInput() { Qt.inputMethod.commit() }

    objectName: "native-model-route-" + taskId
    Layout.fillWidth: true
    spacing: 0

    BrannockQuietButton {
        id: header
        objectName: "native-model-route-" + row.taskId + "-header"
        Layout.fillWidth: true
        leftPadding: 0
        rightPadding: 0
        Accessible.name: row.draft.title || ""
        Accessible.description: BrannockRules.disclosureValue(row.draft.expanded === true, NativeLanguage.language)
        onClicked: row.routing.setExpanded(row.taskId, !(row.draft.expanded === true))
        contentItem: RowLayout {
            spacing: BrannockSpace.s
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumHeight: 48
                Layout.alignment: Qt.AlignVCenter
                spacing: BrannockSpace.s
                Item { Layout.fillHeight: true }
                Text {
                    Layout.fillWidth: true
                    text: row.draft.title || ""
                    font: BrannockType.body
                    color: BrannockTheme.ink
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "native-model-route-" + row.taskId + "-summary"
                    Layout.fillWidth: true
                    text: row.draft.summary || ""
                    font: BrannockType.meta
                    color: BrannockTheme.secondary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Item { Layout.fillHeight: true }
            }
            BrannockSymbol {
                name: "chevron.right"
                size: BrannockType.meta.pixelSize
                color: BrannockTheme.secondary
                rotation: BrannockRules.chevronRotation(row.draft.expanded === true)
            }
        }
    }

    ColumnLayout {
        visible: row.draft.expanded === true
        enabled: row.draft.contentEnabled === true
        Layout.fillWidth: true
        Layout.topMargin: BrannockSpace.m
        Layout.bottomMargin: BrannockSpace.s
        spacing: BrannockSpace.m

        BrannockSettingsToggle {
            id: own
            objectName: "native-model-route-" + row.taskId + "-enabled"
            title: row.tr("单独设置这个任务")
            checked: row.draft.enabled === true
            onToggled: {
                const value = checked
                checked = Qt.binding(() => row.draft.enabled === true)
                row.routing.setEnabled(row.taskId, value)
            }
        }
        BrannockSettingsRow {
            visible: row.draft.enabled === true
            title: row.tr("服务商")
            BrannockValuePicker {
                objectName: "native-model-route-" + row.taskId + "-provider"
                title: row.tr("服务商")
                selection: row.draft.provider
                options: row.draft.providers || []
                onPicked: (value) => {
                    selection = Qt.binding(() => row.draft.provider)
                    row.routing.setProvider(row.taskId, value)
                }
            }
        }
        ColumnLayout {
            visible: row.draft.enabled === true
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            BrannockText {
                role: "meta"
                text: row.tr("模型")
            }
            BrannockInputField {
                objectName: "native-model-route-" + row.taskId + "-model"
                Layout.fillWidth: true
                placeholderText: row.tr("模型")
                Accessible.name: row.tr("模型")
                text: row.draft.model || ""
                onTextEdited: row.routing.setModel(row.taskId, text)
            }
        }
        ColumnLayout {
            visible: row.draft.enabled === true
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            BrannockText {
                role: "meta"
                text: row.tr("服务地址")
            }
            BrannockInputField {
                objectName: "native-model-route-" + row.taskId + "-base-url"
                Layout.fillWidth: true
                placeholderText: row.tr("服务地址")
                Accessible.name: row.tr("服务地址")
                text: row.draft.baseURL || ""
                onTextEdited: row.routing.setBaseURL(row.taskId, text)
            }
        }
        BrannockText {
            visible: row.draft.enabled === true
            Layout.fillWidth: true
            role: "meta"
            wrapMode: Text.Wrap
            text: row.tr("密钥沿用该服务商已保存的密钥。")
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            Text {
                objectName: row.draft.saved === true ? "native-model-route-" + row.taskId + "-saved" : ""
                visible: row.draft.saved === true
                Layout.alignment: Qt.AlignVCenter
                text: row.tr("已保存")
                font: BrannockType.meta
                color: BrannockTheme.teal
                textFormat: Text.PlainText
            }
            Item { Layout.fillWidth: true }
            BrannockActionButton {
                objectName: "native-model-route-" + row.taskId + "-save"
                prominent: true
                size: "small"
                text: row.draft.saveLabel || ""
                enabled: row.draft.saveEnabled === true
                onClicked: {
                    row.commitInput()
                    row.routing.save(row.taskId)
                }
            }
        }
    }
}
