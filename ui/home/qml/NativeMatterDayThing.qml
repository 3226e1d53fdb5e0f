import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// One thing of a day: its row, then the just-seen entries that belong to
// it, each a small tappable line with a teal dot.
ColumnLayout {
    id: thing
    // The row's map, as the page object builds it.
    property var row: ({})
    // The day's view, which opens what a tap names.
    property Item day
    property bool showsTopLine: true
    readonly property bool compact: !!row.compact
    readonly property var subRows: row.subRows || []
    spacing: BrannockSpace.xs

    NativeMatterDayRow {
        Layout.fillWidth: true
        row: thing.row
        showsTopLine: thing.showsTopLine
        onTapped: if (thing.day) thing.day.open(thing.row)
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: thing.compact ? 0 : BrannockSpace.xs + BrannockSpace.l
        Layout.rightMargin: Layout.leftMargin
        Layout.bottomMargin: thing.compact ? BrannockSpace.s : BrannockSpace.m
        visible: thing.subRows.length > 0
        spacing: BrannockSpace.xs
        Repeater {
            model: thing.subRows
            delegate: NativeMatterDaySubRow {
                required property var modelData
                Layout.fillWidth: true
                entry: modelData
                onTapped: if (thing.day) thing.day.open(modelData)
            }
        }
    }
}
