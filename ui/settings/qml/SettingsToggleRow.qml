import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A switch row that shows the stored value and asks for a change: the
// switch goes back to what the settings hold whatever the write's fate, so
// a refused change shows the old value again.
SettingsFocusRow {
    id: row
    property string title
    property bool checked
    signal toggled(bool value)

    BrannockSettingsToggle {
        id: toggle
        objectName: row.rowId !== "" ? "native-settings-switch-" + row.rowId : ""
        Layout.fillWidth: true
        title: row.title
        checked: row.checked
        onToggled: {
            const value = checked
            checked = Qt.binding(() => row.checked)
            row.toggled(value)
        }
    }
}
