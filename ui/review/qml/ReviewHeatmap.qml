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
                Layout.fillWidth: true
                implicitHeight: 24
                cells: dayRow.modelData.cells
                trackColor: BrannockTheme.inset
                radius: BrannockRadius.control
                spacing: BrannockSpace.xs
                Repeater {
                    model: dayRow.modelData.cells
                    delegate: Item {
                        id: cellArea
                        required property var modelData
                        required property int index
                        readonly property real cellWidth:
                            Math.max((cells.width - cells.spacing * (dayRow.modelData.cells.length - 1))
                                     / dayRow.modelData.cells.length, 0)
                        objectName: "native-review-heat-" + dayRow.modelData.day + "-" + modelData.hour
                        x: index * (cellWidth + cells.spacing)
                        width: cellWidth
                        height: cells.height
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.accessibleName
                        property string text: C.ToolTip.visible ? modelData.help : ""
                        HoverHandler { id: cellHover }
                        C.ToolTip.visible: cellHover.hovered
                        C.ToolTip.text: modelData.help
                        C.ToolTip.delay: Qt.styleHints.mousePressAndHoldInterval
                    }
                }
            }
        }
    }
}
