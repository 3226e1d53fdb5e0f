import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Review

// One bar per tag group of the day: the group's name, its segments over
// the hours of the window, and its total.
ColumnLayout {
    id: timeline
    property var content: ({})
    spacing: BrannockSpace.s

    RowLayout {
        Layout.fillWidth: true
        spacing: BrannockSpace.m
        Item { implicitWidth: 270; implicitHeight: 1 }
        ReviewAxis { Layout.fillWidth: true; labels: timeline.content.axis || [] }
        Item { implicitWidth: 100; implicitHeight: 1 }
    }
    Repeater {
        model: timeline.content.timeline || []
        delegate: RowLayout {
            id: groupRow
            required property var modelData
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockText {
                Layout.preferredWidth: 270
                Layout.maximumWidth: 270
                text: groupRow.modelData.name
                elide: Text.ElideRight
                maximumLineCount: 1
                HoverHandler { id: nameHover }
                C.ToolTip.visible: nameHover.hovered
                C.ToolTip.text: groupRow.modelData.name
            }
            ReviewTimelineBar {
                id: bar
                objectName: "native-review-timeline-" + groupRow.modelData.id
                Layout.fillWidth: true
                implicitHeight: 16
                segments: groupRow.modelData.segments
                trackColor: BrannockTheme.inset
                radius: BrannockRadius.control
                Accessible.role: Accessible.StaticText
                Accessible.name: groupRow.modelData.accessibleName
                Repeater {
                    model: groupRow.modelData.segments
                    delegate: Item {
                        required property var modelData
                        x: Math.min(Math.max(modelData.offset * bar.width, 0), bar.width)
                        width: Math.min(Math.max(modelData.visible * bar.width, 1), bar.width - x)
                        height: bar.height
                        HoverHandler { id: segmentHover }
                        C.ToolTip.visible: segmentHover.hovered
                        C.ToolTip.text: modelData.help
                    }
                }
            }
            BrannockText {
                Layout.preferredWidth: 100
                role: "meta"
                horizontalAlignment: Text.AlignRight
                text: groupRow.modelData.total
            }
        }
    }
}
