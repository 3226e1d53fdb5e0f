import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// One generation of the settings view: the sidebar beside the pane area,
// and the sheet over both. The pane area builds the selected pane anew on
// every switch and scrolls the row the focus pass asks for to its centre.
Item {
    id: content
    objectName: "native-settings-" + settings.pane

    RowLayout {
        anchors.fill: parent
        spacing: 0
        SettingsSidebar {
            Layout.fillHeight: true
            Layout.minimumWidth: 190
            Layout.preferredWidth: 200
            Layout.maximumWidth: 220
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: BrannockTheme.border
        }
        Loader {
            id: paneArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 440
            sourceComponent: ({
                needsAttention: needsAttentionPane, brannock: brannockPane, speech: speechPane,
                recordsPrivacy: recordsPane, aiAccount: accountPane, general: generalPane, about: aboutPane
            })[settings.pane]
        }
    }

    // The row of the last request, for those who follow a deep link from
    // outside; it takes no room and draws nothing.
    Item {
        objectName: "native-settings-focus-row"
        visible: settings.focusRow !== ""
        property string text: settings.focusRow
        width: 0
        height: 0
    }

    SettingsSheetHost {
        anchors.fill: parent
    }

    Connections {
        target: settings
        function onScrollRequested(row, animated) {
            if (paneArea.item) paneArea.item.scrollTo(row, animated)
        }
    }

    Component { id: needsAttentionPane; SettingsNeedsAttentionPane {} }
    Component { id: brannockPane; SettingsBrannockPane {} }
    Component { id: speechPane; SettingsSpeechPane {} }
    Component { id: recordsPane; SettingsRecordsPrivacyPane {} }
    Component { id: accountPane; AIAccountPane {} }
    Component { id: generalPane; SettingsGeneralPane {} }
    Component { id: aboutPane; SettingsAboutPane {} }
}
