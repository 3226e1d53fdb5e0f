import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Chat

// The round mood head, the name line (name, status dot, mood) and the
// day's weather line under it when there is one.
RowLayout {
    id: identity
    property NativeChatPageState page
    // The width it takes with the weather on one line.
    readonly property real naturalWidth: 40 + BrannockSpace.s + Math.max(nameLine.implicitWidth, weatherMeasure.implicitWidth)
    spacing: BrannockSpace.s

    NativeBrannockMoodAvatar {
        objectName: "native-chat-mood-avatar"
        source: identity.page.avatarSource
        size: 40
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: BrannockSpace.xs
        RowLayout {
            id: nameLine
            spacing: BrannockSpace.s
            Text {
                text: "Brannock"
                font: BrannockType.brannockName
                color: BrannockTheme.ink
                textFormat: Text.PlainText
            }
            Rectangle {
                width: 6
                height: 6
                radius: 3
                color: BrannockTheme.teal
                Accessible.ignored: true
            }
            BrannockText {
                objectName: "native-chat-mood"
                role: "meta"
                text: identity.page.moodLabel
                visible: text !== ""
            }
        }
        BrannockText {
            objectName: "native-chat-weather"
            Layout.fillWidth: true
            visible: text !== ""
            role: "meta"
            text: identity.page.weather
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        BrannockText {
            id: weatherMeasure
            visible: false
            role: "meta"
            text: identity.page.weather
        }
    }
}
