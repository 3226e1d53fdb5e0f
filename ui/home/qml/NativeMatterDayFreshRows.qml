import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// The just-seen entries shown on their own: a heading, then one compact row
// per entry.
ColumnLayout {
    id: fresh
    property Item day
    property string heading
    property var rows: []
    spacing: BrannockSpace.xs

    BrannockText {
        Layout.fillWidth: true
        role: "label"
        text: fresh.heading
        elide: Text.ElideRight
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: fresh.rows
            delegate: NativeMatterDayThing {
                required property var modelData
                Layout.fillWidth: true
                row: modelData
                day: fresh.day
            }
        }
    }
}
