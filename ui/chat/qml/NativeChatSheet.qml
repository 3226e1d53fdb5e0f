import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A sheet over the page, named by its title, until its own page comes:
// it dims the page, takes the keys, and Escape or its button closes it.
FocusScope {
    id: sheet
    property string title
    signal closed()
    visible: false
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onEscapePressed: sheet.closed()

    Rectangle {
        anchors.fill: parent
        color: "#33000000"
        // The page under it takes no pointer.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }
    BrannockShape {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * BrannockSpace.page, 420)
        height: column.implicitHeight + 2 * BrannockSpace.l
        radius: BrannockRadius.floating
        fillColor: BrannockTheme.paper
        strokeWidth: 1
        strokeColor: BrannockTheme.border
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: BrannockSpace.l
            spacing: BrannockSpace.m
            Text {
                Layout.fillWidth: true
                text: sheet.title
                font: BrannockType.heading
                color: BrannockTheme.ink
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            BrannockQuietButton {
                objectName: sheet.objectName + "-close"
                Layout.alignment: Qt.AlignRight
                text: (NativeLanguage.language, NativeLanguage.text("关闭"))
                onClicked: sheet.closed()
            }
        }
    }
}
