import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// The provider connection sheet: the provider, model, service URL and key
// over one draft, the pending save's resume, and the store's message of a
// failed save; "取消" and "保存" below. Every save is asked first, naming
// where the key will be kept. Return saves and Escape cancels, except while
// saving, when nothing closes the sheet. The key field is masked and never
// shown back: it hands each edit to the draft and empties when the draft's
// key is.
Item {
    id: sheet
    objectName: "native-model-connection"
    readonly property var values: connection.state
    readonly property bool saving: values.saving === true
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }
    function submit() {
        if (values.confirming === true) connection.confirm()
        else connection.save()
    }

    NativeModelConnection {
        id: connection
        host: settings
        onChanged: {
            if (connection.state.hasKey !== true && keyField.text !== "") keyField.clear()
            if (connection.state.confirming === true) confirmation.forceActiveFocus()
            else if (confirmation.activeFocus) sheet.forceActiveFocus()
        }
    }

    Keys.onReturnPressed: (event) => { event.accepted = true; sheet.submit() }
    Keys.onEnterPressed: (event) => { event.accepted = true; sheet.submit() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsPaneScaffold {
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: sheet.tr("编辑连接")
            color: "transparent"
            enabled: !sheet.saving

            BrannockCard {
                spacing: BrannockSpace.s
                BrannockSettingsRow {
                    Layout.leftMargin: BrannockSpace.s
                    Layout.rightMargin: BrannockSpace.s
                    title: sheet.tr("服务商")
                    BrannockValuePicker {
                        objectName: "native-model-connection-provider"
                        title: sheet.tr("服务商")
                        options: sheet.values.options || []
                        selection: sheet.values.provider || ""
                        onPicked: (value) => {
                            selection = Qt.binding(() => sheet.values.provider || "")
                            connection.chooseProvider(value)
                        }
                    }
                }
                SheetField {
                    label: sheet.tr("模型")
                    BrannockInputField {
                        objectName: "native-model-connection-model"
                        Layout.fillWidth: true
                        text: sheet.values.model || ""
                        onTextEdited: connection.setModel(text)
                        onAccepted: sheet.submit()
                    }
                }
                SheetField {
                    label: sheet.tr("服务地址")
                    BrannockInputField {
                        objectName: "native-model-connection-url"
                        Layout.fillWidth: true
                        text: sheet.values.baseURL || ""
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        onTextEdited: connection.setBaseURL(text)
                        onAccepted: sheet.submit()
                    }
                }
                SheetField {
                    label: sheet.tr("API 密钥")
                    // Named on a holder without text: what reads the
                    // window's items by name never reads the key.
                    Item {
                        objectName: "native-model-connection-key"
                        Layout.fillWidth: true
                        implicitHeight: keyField.implicitHeight
                        BrannockInputField {
                            id: keyField
                            anchors.fill: parent
                            echoMode: TextInput.Password
                            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                            placeholderText: sheet.values.keyPrompt || ""
                            onTextEdited: connection.setApiKey(text)
                            onAccepted: sheet.submit()
                        }
                    }
                }
            }

            BrannockCard {
                objectName: "native-model-connection-pending"
                visible: sheet.values.pending === true
                spacing: BrannockSpace.s
                BrannockText {
                    Layout.fillWidth: true
                    Layout.leftMargin: BrannockSpace.s
                    Layout.rightMargin: BrannockSpace.s
                    wrapMode: Text.Wrap
                    text: sheet.tr("上次保存尚未完成，请重新输入原密钥后继续。")
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    BrannockActionButton {
                        objectName: "native-model-connection-resume"
                        size: "small"
                        text: sheet.tr("恢复上次保存")
                        onClicked: connection.resume()
                    }
                }
            }

            BrannockText {
                objectName: (sheet.values.error || "") !== "" ? "native-model-connection-error" : ""
                visible: (sheet.values.error || "") !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: BrannockTheme.warning
                text: sheet.values.error || ""
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: BrannockSpace.page
            spacing: BrannockSpace.s
            Item { Layout.fillWidth: true }
            BrannockActionButton {
                objectName: "native-model-connection-cancel"
                text: sheet.tr("取消")
                enabled: !sheet.saving
                onClicked: connection.cancel()
            }
            BrannockActionButton {
                objectName: "native-model-connection-save"
                prominent: true
                text: sheet.tr(sheet.saving ? "正在保存…" : "保存")
                enabled: sheet.values.saveEnabled === true
                onClicked: connection.save()
            }
        }
    }

    // "Share the key with this service?" over the sheet.
    FocusScope {
        id: confirmation
        anchors.fill: parent
        visible: sheet.values.confirming === true
        Keys.onEscapePressed: (event) => { event.accepted = true; connection.cancelConfirmation() }
        Keys.onReturnPressed: (event) => { event.accepted = true; connection.confirm() }
        Keys.onEnterPressed: (event) => { event.accepted = true; connection.confirm() }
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
            objectName: confirmation.visible ? "native-model-connection-confirmation" : ""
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
                    text: sheet.tr("把密钥交给这个服务？")
                }
                BrannockText {
                    objectName: "native-model-connection-destination"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.values.confirmMessage || ""
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: BrannockSpace.s
                    Item { Layout.fillWidth: true }
                    BrannockActionButton {
                        objectName: "native-model-connection-confirm-cancel"
                        text: sheet.tr("取消")
                        onClicked: connection.cancelConfirmation()
                    }
                    BrannockActionButton {
                        objectName: "native-model-connection-continue"
                        prominent: true
                        text: sheet.tr("继续")
                        onClicked: connection.confirm()
                    }
                }
            }
        }
    }

    // A labelled field of the form.
    component SheetField: ColumnLayout {
        property string label
        Layout.fillWidth: true
        Layout.leftMargin: BrannockSpace.s
        Layout.rightMargin: BrannockSpace.s
        spacing: BrannockSpace.xs
        BrannockText {
            role: "label"
            text: parent.label
        }
    }
}
