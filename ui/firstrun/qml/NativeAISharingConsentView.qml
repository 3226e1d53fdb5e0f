import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The AI-sharing card: whether the text of chats, memories, work items and
// activity records may go to the AI service, which model serves each task
// (where no hosted account picks them), the privacy policy, and the one
// button that flips the consent. `sharing` holds every value and action.
BrannockCard {
    id: card
    objectName: "native-ai-sharing-card"
    property QtObject sharing
    spacing: BrannockSpace.m
    function tr(key) { return (sharing.language, sharing.text(key)) }

    Component.onCompleted: sharing.appear()

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12
        BrannockText {
            Layout.fillWidth: true
            role: "heading"
            text: card.tr("AI 数据分享")
            wrapMode: Text.Wrap
        }
        BrannockText {
            objectName: "native-ai-sharing-state"
            Layout.fillWidth: true
            role: "body"
            color: card.sharing.given ? BrannockTheme.teal : BrannockTheme.warning
            text: card.sharing.state
        }
        BrannockText {
            objectName: "native-ai-sharing-explanation"
            visible: card.sharing.showsExplanation
            Layout.fillWidth: true
            role: "meta"
            text: card.tr("聊天、记忆、事和活动记录的文字会交给 AI 服务，用于回复和整理。")
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            objectName: "native-ai-sharing-routes"
            visible: card.sharing.showsRoutes
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: card.sharing.routes
                RowLayout {
                    required property var modelData
                    objectName: "native-ai-sharing-route-" + modelData.task
                    Layout.fillWidth: true
                    spacing: 12
                    BrannockText {
                        Layout.alignment: Qt.AlignTop
                        role: "meta"
                        text: modelData.title
                    }
                    BrannockText {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        role: "meta"
                        color: BrannockTheme.ink
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.Wrap
                        text: modelData.summary
                    }
                }
            }
        }
        Text {
            objectName: "native-ai-sharing-privacy"
            visible: card.sharing.showsPrivacyLink
            text: card.tr("隐私政策")
            font.family: BrannockType.meta.family
            font.pixelSize: BrannockType.meta.pixelSize
            font.underline: link.containsMouse
            color: BrannockTheme.action
            MouseArea {
                id: link
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Qt.openUrlExternally(card.sharing.privacyPolicyURL)
            }
        }
        BrannockActionButton {
            objectName: "native-ai-sharing-consent"
            text: card.sharing.buttonTitle
            prominent: !card.sharing.given
            destructive: card.sharing.given
            enabled: card.sharing.buttonEnabled
            onClicked: card.sharing.press()
        }
    }
}
