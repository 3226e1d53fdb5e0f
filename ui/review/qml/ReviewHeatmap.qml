import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Review

// One row per day of the week, one cell per hour of the window: the inset
// cell under the dominant tag's colour, as strong as the hour was used. The
// hover areas lie over the painted cells and show their help texts.
ColumnLayout {
    id: heatmap
    property var content: ({})
    spacing: BrannockSpace.xs

    RowLayout {
        Layout.fillWidth: true
        Item { implicitWidth: 84; implicitHeight: 1 }
        ReviewAxis { Layout.fillWidth: true; labels: heatmap.content.axis || [] }
    }
    Repeater {
        model: heatmap.content.heatmap || []
        delegate: RowLayout {
            id: dayRow
            required property var modelData
            Layout.fillWidth: true
            spacing: BrannockSpace.xs
            BrannockText {
                Layout.preferredWidth: 84
                role: "meta"
                text: dayRow.modelData.label
                elide: Text.ElideRight
            }
            ReviewHeatRow {
                id: cells
                objectName: "native-review-heat-" + dayRow.modelData.day
                readonly property int count: dayRow.modelData.cells.length
                readonly property real cellWidth: count > 0 ? Math.max((width - spacing * (count - 1)) / count, 0) : 0
                // The cell under the pointer, −1 for none: one hover
                // handler and one tooltip for the whole row.
                readonly property int hovered: {
                    if (!rowHover.hovered || count === 0) return -1
                    const index = Math.floor(rowHover.point.position.x / (cellWidth + spacing))
                    return index >= 0 && index < count ? index : -1
                }
                Layout.fillWidth: true
                implicitHeight: 24
                cells: dayRow.modelData.cells
                trackColor: BrannockTheme.inset
                radius: BrannockRadius.control
                spacing: BrannockSpace.xs
                HoverHandler { id: rowHover }
                C.ToolTip.visible: hovered >= 0
                C.ToolTip.text: hovered >= 0 ? dayRow.modelData.cells[hovered].help : ""
                C.ToolTip.delay: Qt.styleHints.mousePressAndHoldInterval
                Repeater {
                    model: dayRow.modelData.cells
                    delegate: Item {
                        required property var modelData
                        required property int index
                        objectName: "native-review-heat-" + dayRow.modelData.day + "-" + modelData.hour
                        x: index * (cells.cellWidth + cells.spacing)
                        width: cells.cellWidth
                        height: cells.height
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.accessibleName
                        // The help text while the pointer is on the cell.
                        property string text: cells.hovered === index ? modelData.help : ""
                    }
                }
            }
        }
    }
}
