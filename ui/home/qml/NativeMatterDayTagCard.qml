import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// The featured day's card: one section per main tag, each a heading band
// (the tag, or "Other" for the untagged things; none when the untagged
// section is the only one) over its roomy rows, on the surface colour in a
// rounded rectangle with a 1-point border.
Item {
    id: card
    property Item day
    // Each {tag, heading, headingIsTag, rows}.
    property var sections: []
    implicitHeight: stack.implicitHeight

    BrannockShape {
        anchors.fill: parent
        radius: BrannockRadius.container
        fillColor: BrannockTheme.surface
    }
    ColumnLayout {
        id: stack
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
        Repeater {
            model: card.sections
            delegate: ColumnLayout {
                id: section
                required property var modelData
                required property int index
                readonly property bool first: index === 0
                Layout.fillWidth: true
                spacing: 0
                // The heading band; the first one takes the card's rounded
                // top corners.
                Item {
                    objectName: "native-day-section-heading"
                    Layout.fillWidth: true
                    visible: section.modelData.heading !== ""
                    implicitHeight: Math.max(32, heading.implicitHeight + 2 * BrannockSpace.xs)
                    clip: section.first
                    Rectangle {
                        visible: !section.first
                        anchors.fill: parent
                        color: BrannockTheme.inset
                    }
                    BrannockShape {
                        visible: section.first
                        width: parent.width
                        height: parent.height + BrannockRadius.container
                        radius: BrannockRadius.container
                        fillColor: BrannockTheme.inset
                    }
                    Rectangle {
                        visible: !section.first
                        width: parent.width
                        height: 1
                        color: BrannockTheme.border
                    }
                    Text {
                        id: heading
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: BrannockSpace.l + BrannockSpace.xs
                        anchors.rightMargin: BrannockSpace.l + BrannockSpace.xs
                        anchors.verticalCenter: parent.verticalCenter
                        text: section.modelData.heading
                        font: card.day && card.day.page ? card.day.page.semibold(BrannockType.label) : BrannockType.label
                        color: section.modelData.headingIsTag ? BrannockTheme.action : BrannockTheme.secondary
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                Repeater {
                    model: section.modelData.rows
                    delegate: NativeMatterDayThing {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        row: modelData
                        day: card.day
                        // Along the card's top edge the card's own border
                        // is the line.
                        showsTopLine: !(section.first && index === 0 && section.modelData.heading === "")
                    }
                }
            }
        }
    }
    BrannockShape {
        anchors.fill: parent
        radius: BrannockRadius.container
        strokeWidth: 1
        strokeColor: BrannockTheme.border
    }
}
