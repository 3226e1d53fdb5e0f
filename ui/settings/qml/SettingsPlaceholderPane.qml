import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A pane whose rows are still to come: its title, and the named places
// where the sections built with this window go (the devices page, the
// routes link, the memory section, the organizing menu), each an item
// named "native-settings-slot-" and its name, holding its section once
// that is built.
SettingsPaneScaffold {
    id: pane
    property var slots: []
    readonly property var sections: ({ devices: devicesSection, routes: routesSection, memory: memorySection, organizing: organizingSection })

    Repeater {
        model: pane.slots
        delegate: Loader {
            required property var modelData
            objectName: "native-settings-slot-" + modelData
            Layout.fillWidth: true
            sourceComponent: pane.sections[modelData] || null
        }
    }

    Component {
        id: devicesSection
        NativeCompanionSettingsView {}
    }
    Component {
        id: routesSection
        SettingsRoutesLink {}
    }
    // Shown only while the backend can clear memory; hidden and shown
    // again, the section starts afresh.
    Component {
        id: memorySection
        SettingsFocusRow {
            rowId: "remembered"
            visible: settings.values.canManageMemory === true
            Loader {
                Layout.fillWidth: true
                active: settings.values.canManageMemory === true
                sourceComponent: SettingsMemorySection {}
            }
        }
    }
    Component {
        id: organizingSection
        SettingsFocusRow {
            rowId: "debug.activityAutoOrganizeIntervalMinutes"
            SettingsOrganizingIntervalMenu {}
        }
    }
}
