import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The chat page's place until the chat page comes: a scrolling log and a
// composer, enough to show that a kept page keeps what the user typed and
// where the log was scrolled to.
WorkbenchPage {
    objectName: "native-chat-placeholder"
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: BrannockSpace.page
        spacing: BrannockSpace.m
        Flickable {
            id: log
            objectName: "native-chat-log"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: lines.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: lines
                width: log.width
                spacing: BrannockSpace.s
                Repeater {
                    model: 60
                    BrannockText {
                        width: lines.width
                        role: index % 2 ? "meta" : "body"
                        text: "· " + (index + 1)
                    }
                }
            }
        }
        BrannockInputField {
            objectName: "native-chat-composer"
            Layout.fillWidth: true
        }
    }
}
