import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The settings window's root, named "native-settings-" and the selected
// pane's raw value. Until the panes are built it shows the pane's title,
// and it carries the row a caller asked for in "native-settings-focus-row"
// (its text is the row id), which takes no room and draws nothing.
Rectangle {
    id: root
    objectName: "native-settings-" + settingsRoot.pane
    color: BrannockTheme.paper

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: BrannockSpace.page
        spacing: BrannockSpace.l

        BrannockPageHeader {
            objectName: "native-settings-title"
            title: settingsRoot.paneTitle
        }
        Item {
            objectName: "native-settings-focus-row"
            visible: settingsRoot.focusRow !== ""
            property string text: settingsRoot.focusRow
            implicitWidth: 0
            implicitHeight: 0
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
