import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// How often the observed activity is organised: a radio group of every 15
// and every 30 minutes, both always visible, the stored one marked. A
// stored value that is neither marks none. A choice is written at once;
// the marks follow what the settings hold, so a refused write shows the
// old choice again.
SettingsRadioGroup {
    id: menu
    objectName: "native-organizing-interval-menu"
    property NativeOrganizingInterval interval: NativeOrganizingInterval { host: settings }
    readonly property var values: interval.state

    title: values.title || ""
    options: values.options || []
    selection: values.selected
    namePrefix: "native-organizing-interval-"
    onPicked: (value) => interval.choose(value)
}
