import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design

// The pairing sheet: a fixed 440 × 520 modal in the window. It shows the
// progress while the challenge is made, then the QR code of the
// invitation (drawn without smoothing, so every module stays sharp), the
// copy and code buttons, the endpoint for self-hosted builds, the code
// itself on request, a device asking to join with its two answers, and
// the readable form of a failure. "Done" and Escape close it; nothing
// else does.
T.Popup {
    id: sheet
    readonly property var s: companionDevices.state
    readonly property string phase: s.sheet
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    // A device asking to join shows below the code: bring its answers into
    // view once the layout has room for them.
    function showAnswers() {
        if (phase !== "asking") return
        const form = scaffold.form
        form.contentY = Math.max(0, form.contentHeight - form.height)
    }
    onPhaseChanged: Qt.callLater(showAnswers)
    Connections {
        target: scaffold.form
        function onContentHeightChanged() { sheet.showAnswers() }
        function onHeightChanged() { sheet.showAnswers() }
    }

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.NoAutoClose
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 440
    height: 520
    padding: 0
    visible: s.pairingPresented

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
    background: BrannockShape {
        radius: BrannockRadius.container
        fillColor: BrannockTheme.paper
        strokeWidth: 1
        strokeColor: BrannockTheme.border
    }

    contentItem: FocusScope {
        objectName: "native-companion-pairing-sheet"
        focus: true
        Keys.onEscapePressed: (event) => { event.accepted = true; companionDevices.setPairingPresented(false) }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            SettingsPaneScaffold {
                id: scaffold
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "transparent"
                title: sheet.tr("添加设备…")

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: BrannockSpace.m

                    BrannockLoading {
                        objectName: "native-companion-pairing-progress"
                        visible: sheet.s.sheet === "creating"
                        text: ""
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: sheet.s.code !== undefined && sheet.s.hasEndpoint === true
                        spacing: BrannockSpace.s
                        RowLayout {
                            Layout.fillWidth: true
                            visible: (sheet.s.qrSource || "") !== ""
                            Item { Layout.fillWidth: true }
                            Image {
                                objectName: "native-companion-qr"
                                Layout.preferredWidth: 220
                                Layout.preferredHeight: 220
                                sourceSize: Qt.size(0, 0)
                                fillMode: Image.Stretch
                                smooth: false
                                mipmap: false
                                source: sheet.s.qrSource || ""
                                Accessible.name: sheet.tr("设备配对二维码")
                            }
                            Item { Layout.fillWidth: true }
                        }
                        RowLayout {
                            spacing: BrannockSpace.s
                            BrannockCopyButton {
                                objectName: "native-companion-copy"
                                visible: sheet.s.hasInvitation === true
                                title: sheet.tr("复制邀请")
                                copyText: sheet.s.invitation || ""
                            }
                            BrannockQuietButton {
                                objectName: "native-companion-code-toggle"
                                text: sheet.s.showsCode ? sheet.tr("隐藏配对码") : sheet.tr("改用配对码")
                                onClicked: companionDevices.toggleCode()
                            }
                        }
                        TextEdit {
                            objectName: "native-companion-endpoint"
                            Layout.fillWidth: true
                            visible: sheet.s.showsEndpoint === true
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WrapAnywhere
                            font: BrannockType.meta
                            color: BrannockTheme.secondary
                            text: sheet.s.endpoint || ""
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: sheet.s.code !== undefined && sheet.s.showsCode
                        spacing: BrannockSpace.xs
                        TextEdit {
                            objectName: "native-companion-payload"
                            Layout.fillWidth: true
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WrapAnywhere
                            font.family: "monospace"
                            font.pixelSize: BrannockType.body.pixelSize
                            color: BrannockTheme.ink
                            text: sheet.s.code || ""
                        }
                        RowLayout {
                            spacing: BrannockSpace.s
                            BrannockText { role: "meta"; text: sheet.tr("配对码到期") }
                            BrannockText {
                                objectName: "native-companion-code-expiry"
                                role: "meta"
                                text: sheet.s.codeExpiry || ""
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "native-companion-request"
                        Layout.fillWidth: true
                        visible: sheet.s.sheet === "asking"
                        spacing: BrannockSpace.xs
                        BrannockText {
                            objectName: "native-companion-request-title"
                            Layout.fillWidth: true
                            role: "body"
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: sheet.s.requestTitle || ""
                        }
                        BrannockText {
                            objectName: "native-companion-request-detail"
                            role: "meta"
                            textFormat: Text.PlainText
                            text: sheet.s.requestDetail || ""
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: BrannockSpace.s
                            Item { Layout.fillWidth: true }
                            BrannockActionButton {
                                objectName: "native-companion-reject"
                                size: "small"
                                enabled: !sheet.s.busy
                                text: sheet.tr("拒绝")
                                onClicked: companionDevices.answerRequest(false)
                            }
                            BrannockActionButton {
                                objectName: "native-companion-approve"
                                prominent: true
                                size: "small"
                                enabled: !sheet.s.busy
                                text: sheet.tr("确认这台设备")
                                onClicked: companionDevices.answerRequest(true)
                            }
                        }
                    }

                    BrannockText {
                        objectName: "native-companion-pairing-error"
                        Layout.fillWidth: true
                        visible: sheet.s.pairingError !== ""
                        role: "meta"
                        color: BrannockTheme.warning
                        wrapMode: Text.Wrap
                        text: sheet.s.pairingError
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: BrannockSpace.page
                Item { Layout.fillWidth: true }
                BrannockActionButton {
                    objectName: "native-companion-done"
                    prominent: true
                    size: "regular"
                    text: sheet.tr("完成")
                    onClicked: companionDevices.setPairingPresented(false)
                }
            }
        }
    }
}
