import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home
import Kelwick.Chat

// The character's latest line: its mood avatar, the line's main part (at
// most three lines) on the speech bubble, and the Reply button that opens
// the chat with its composer focused.
RowLayout {
    id: bubble
    objectName: "native-home-latest"
    property NativeHomePageState page
    spacing: BrannockSpace.m

    NativeBrannockMoodAvatar {
        Layout.alignment: Qt.AlignVCenter
        source: bubble.page ? bubble.page.avatarSource : ""
        userAway: bubble.page ? bubble.page.userAway : false
        size: 40
    }
    Item {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: line.implicitHeight + 2 * BrannockSpace.m
        NativeSpeechBubbleBackground {
            anchors.fill: parent
        }
        Text {
            id: line
            objectName: "native-home-latest-text"
            anchors.fill: parent
            anchors.margins: BrannockSpace.m
            text: bubble.page ? bubble.page.bubbleText : ""
            font: BrannockType.body
            color: BrannockTheme.bubbleInk
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
        }
    }
    BrannockQuietButton {
        objectName: "native-work-reply"
        Layout.alignment: Qt.AlignVCenter
        text: (NativeLanguage.language, NativeLanguage.text("回她"))
        onClicked: bubble.page.reply()
    }
}
