import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A pane whose rows are still to come: its title, and the named places
// where the sections built with this window go (the devices page, the
// routes link, the memory section, the organizing menu), each an empty
// item named "native-settings-slot-" and its name, which holds the
// section's view once it is built (`slotViews`: slot name to its QML file).
SettingsPaneScaffold {
    id: pane
    property var slots: []
    property var slotViews: ({})

    Repeater {
        model: pane.slots
        delegate: Loader {
            required property var modelData
            objectName: "native-settings-slot-" + modelData
            Layout.fillWidth: true
            source: pane.slotViews[modelData] || ""
        }
    }
}
