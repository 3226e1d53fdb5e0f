import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A pane whose rows are still to come: its title, and the named places
// where the sections built with this window go (the devices page, the
// routes link, the memory section, the organizing menu), each an empty
// item named "native-settings-slot-" and its name.
SettingsPaneScaffold {
    id: pane
    property var slots: []

    Repeater {
        model: pane.slots
        delegate: Item {
            required property var modelData
            objectName: "native-settings-slot-" + modelData
            Layout.fillWidth: true
            implicitHeight: 0
        }
    }
}
