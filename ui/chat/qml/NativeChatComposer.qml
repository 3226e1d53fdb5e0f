import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Chat

// The chat page's composer: the sharing consent prompt, the failure line,
// the attached reference and the input row with its trailing button, at
// most 760 points wide and centred. Everything it shows and does is the
// composer object's, over the page it is given.
FocusScope {
    id: root
    objectName: "native-chat-composer"
    property QtObject page
    property alias composer: composer
    property alias field: field
    property alias text: field.text
    // The height of one line of the draft as laid out.
    readonly property real lineHeight: field.contentHeight / Math.max(1, field.lineCount)
    implicitHeight: column.implicitHeight + 2 * BrannockSpace.page

    NativeChatComposerState {
        id: composer
        page: root.page
        onChanged: if (field.text !== draft) field.text = draft
    }

    ColumnLayout {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: BrannockSpace.page
        width: Math.min(760, root.width - 2 * BrannockSpace.page)
        spacing: BrannockSpace.s

        Rectangle {
            objectName: "native-chat-sharing-consent"
            Layout.fillWidth: true
            visible: composer.needsSharingConsent
            implicitHeight: consent.implicitHeight + 2 * BrannockSpace.m
            radius: BrannockRadius.control
            color: BrannockTheme.tint
            Accessible.name: "native-chat-sharing-consent"
            ColumnLayout {
                id: consent
                anchors.fill: parent
                anchors.margins: BrannockSpace.m
                spacing: BrannockSpace.s
                BrannockText {
                    Layout.fillWidth: true
                    role: "meta"
                    wrapMode: Text.Wrap
                    text: (NativeLanguage.language, NativeLanguage.text("聊天、记忆、事和活动记录的文字会交给 AI 服务，用于回复和整理。之后可以在设置里撤销。"))
                }
                BrannockQuietButton {
                    objectName: "native-chat-privacy-policy"
                    visible: composer.showsPrivacyLink
                    leftPadding: 0
                    rightPadding: 0
                    font: BrannockType.meta
                    text: (NativeLanguage.language, NativeLanguage.text("隐私政策"))
                    onClicked: composer.openPrivacyPolicy()
                }
                BrannockActionButton {
                    objectName: "native-chat-allow-sharing"
                    prominent: true
                    enabled: composer.canAgreeToSharing
                    text: (NativeLanguage.language, NativeLanguage.text("同意向所选 AI 服务分享"))
                    onClicked: composer.agreeToSharing()
                }
            }
        }

        RowLayout {
            objectName: "native-chat-send-error"
            Layout.fillWidth: true
            visible: composer.failureMessage !== ""
            spacing: BrannockSpace.s
            BrannockText {
                objectName: "native-chat-send-error-message"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                role: "meta"
                color: BrannockTheme.warning
                wrapMode: Text.Wrap
                text: composer.failureMessage
            }
            BrannockQuietButton {
                objectName: "native-chat-send-error-settings"
                Layout.alignment: Qt.AlignVCenter
                visible: composer.failureOffersSettings
                font: BrannockType.meta
                text: (NativeLanguage.language, NativeLanguage.text("设置…"))
                onClicked: composer.openFailureSettings()
            }
        }

        Rectangle {
            objectName: "native-chat-reference"
            Layout.fillWidth: true
            visible: composer.referenceLine !== ""
            implicitHeight: reference.implicitHeight + 2 * BrannockSpace.m
            radius: BrannockRadius.control
            color: BrannockTheme.tint
            RowLayout {
                id: reference
                anchors.fill: parent
                anchors.margins: BrannockSpace.m
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: BrannockSpace.xs
                    BrannockText {
                        Layout.fillWidth: true
                        role: "meta"
                        color: BrannockTheme.ink
                        wrapMode: Text.Wrap
                        text: composer.referenceLine
                    }
                    BrannockText {
                        objectName: "native-chat-reference-summary"
                        Layout.fillWidth: true
                        role: "meta"
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        text: composer.referenceSummary
                    }
                }
                BrannockQuietButton {
                    objectName: "native-chat-remove-reference"
                    Layout.alignment: Qt.AlignTop
                    Accessible.name: (NativeLanguage.language, NativeLanguage.text("移除引用"))
                    onClicked: composer.removeReference()
                    contentItem: Item {
                        implicitWidth: close.size
                        implicitHeight: close.size
                        NativeChatComposerSymbol {
                            id: close
                            anchors.centerIn: parent
                            width: size
                            height: size
                            name: "xmark"
                            color: BrannockTheme.secondary
                        }
                    }
                }
            }
        }

        Item {
            objectName: "native-chat-input-row"
            Layout.fillWidth: true
            implicitHeight: row.implicitHeight + 2 * BrannockSpace.xs
            BrannockShape {
                anchors.fill: parent
                radius: 26
                fillColor: BrannockTheme.inset
            }
            RowLayout {
                id: row
                anchors.fill: parent
                anchors.margins: BrannockSpace.xs
                spacing: BrannockSpace.s
                T.ScrollView {
                    id: scroll
                    objectName: "native-chat-input-scroll"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    // One to five lines, then the field scrolls.
                    Layout.preferredHeight: Math.max(44, Math.min(field.implicitHeight,
                        5 * root.lineHeight + field.topPadding + field.bottomPadding))
                    clip: true
                    T.TextArea {
                        id: field
                        objectName: "native-chat-input"
                        focus: true
                        font: BrannockType.body
                        color: BrannockTheme.ink
                        placeholderText: (NativeLanguage.language, NativeLanguage.text("和 Brannock 说句话…"))
                        placeholderTextColor: BrannockTheme.secondary
                        selectionColor: BrannockTheme.highlight
                        selectedTextColor: BrannockTheme.ink
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        implicitWidth: 200
                        implicitHeight: contentHeight + topPadding + bottomPadding
                        leftPadding: BrannockSpace.m
                        rightPadding: BrannockSpace.xs
                        topPadding: BrannockSpace.s
                        bottomPadding: BrannockSpace.s
                        Accessible.name: "native-chat-input"
                        Accessible.description: placeholderText
                        Text {
                            x: field.leftPadding
                            y: field.topPadding
                            width: field.width - field.leftPadding - field.rightPadding
                            visible: !field.length && !field.preeditText
                            text: field.placeholderText
                            font: field.font
                            color: field.placeholderTextColor
                            elide: Text.ElideRight
                        }
                        // Return sends; Shift+Return starts a new line.
                        Keys.onPressed: (event) => {
                            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
                            event.accepted = true
                            if (event.modifiers & Qt.ShiftModifier) {
                                if (field.selectedText !== "") field.remove(field.selectionStart, field.selectionEnd)
                                field.insert(field.cursorPosition, "\n")
                            } else {
                                composer.send()
                            }
                        }
                        onTextChanged: if (text !== composer.draft) composer.setDraft(text)
                        onActiveFocusChanged: if (root.page) root.page.setChatInputFocused(activeFocus)
                        Component.onCompleted: text = composer.draft
                    }
                }
                NativeChatComposerButton {
                    id: trailing
                    Layout.alignment: Qt.AlignBottom
                    composer: composer
                }
            }
            BrannockShape {
                objectName: "native-chat-input-border"
                anchors.fill: parent
                radius: 26
                strokeAlignment: BrannockShape.Inside
                strokeColor: field.activeFocus ? BrannockTheme.focusRing : BrannockTheme.controlBorder
                strokeWidth: field.activeFocus ? 2 : 1
            }
        }
    }
}
