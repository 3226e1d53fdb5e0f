import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// One thing's row: the name (after the tag text in the compact form), the
// blocker chip, a spacer and the time tag on the first line, the
// checkpoint below (one line compact, two roomy, cut at the tail with an
// ellipsis), a 1-point line along the top. A tap anywhere in its
// rectangle, the gaps included, opens the thing once.
Item {
    id: rowView
    objectName: row.accessibilityID || ""
    // The row's map, as the page object builds it.
    property var row: ({})
    property bool showsTopLine: true
    signal tapped()
    readonly property bool compact: !!row.compact
    readonly property real horizontalPadding: compact ? 0 : BrannockSpace.l + BrannockSpace.xs
    readonly property real verticalPadding: compact ? BrannockSpace.s : BrannockSpace.m
    implicitWidth: content.implicitWidth + 2 * horizontalPadding
    implicitHeight: Math.max(compact ? 36 : 76, content.implicitHeight + 2 * verticalPadding)
    Accessible.role: Accessible.Button
    Accessible.name: row.name || ""
    Accessible.onPressAction: rowView.tapped()

    // Under the content, over the whole rectangle: the content takes no
    // clicks, so every point of the row reaches it.
    MouseArea {
        objectName: "tapArea"
        anchors.fill: parent
        onClicked: rowView.tapped()
    }
    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: rowView.horizontalPadding
        anchors.rightMargin: rowView.horizontalPadding
        anchors.topMargin: rowView.verticalPadding
        spacing: rowView.compact ? 2 : BrannockSpace.xs

        RowLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            Text {
                objectName: "tagText"
                Layout.alignment: Qt.AlignBaseline
                visible: rowView.compact && text !== ""
                text: rowView.row.tagText || ""
                font: BrannockType.meta
                color: BrannockTheme.teal
                textFormat: Text.PlainText
            }
            Text {
                id: name
                objectName: "name"
                // Grows to its own width and no further; only the name
                // gives way when the line runs out of room. Its width is
                // measured apart: an elided text reports a smaller
                // implicit width, which would keep it cut once it was.
                Layout.fillWidth: true
                Layout.preferredWidth: Math.ceil(nameMetrics.advanceWidth) + 1
                Layout.maximumWidth: Layout.preferredWidth
                Layout.alignment: Qt.AlignBaseline
                text: rowView.row.name || ""
                font: rowView.compact ? BrannockType.body : BrannockType.heading
                color: BrannockTheme.ink
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            TextMetrics {
                id: nameMetrics
                font: name.font
                text: name.text
            }
            Item {
                objectName: "chip"
                Layout.alignment: Qt.AlignBaseline
                visible: chipText.text !== ""
                implicitWidth: chipText.implicitWidth + 12
                implicitHeight: chipText.implicitHeight + 4
                baselineOffset: chipText.y + chipText.baselineOffset
                BrannockShape {
                    anchors.fill: parent
                    capsule: true
                    fillColor: rowView.row.chipFill || "transparent"
                }
                Text {
                    id: chipText
                    x: 6
                    y: 2
                    text: rowView.row.chipText || ""
                    font: BrannockType.meta
                    color: rowView.row.chipTextColor || BrannockTheme.secondary
                    textFormat: Text.PlainText
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: BrannockSpace.s
            }
            Text {
                objectName: "timeTag"
                Layout.alignment: Qt.AlignBaseline
                visible: text !== ""
                text: rowView.row.timeTag || ""
                font: BrannockType.meta
                color: BrannockTheme.secondary
                textFormat: Text.PlainText
            }
        }
        Text {
            objectName: "checkpoint"
            Layout.fillWidth: true
            visible: text !== ""
            text: rowView.row.checkpoint || ""
            font: rowView.compact ? BrannockType.meta : BrannockType.body
            color: BrannockTheme.secondary
            wrapMode: Text.Wrap
            maximumLineCount: rowView.row.checkpointMaxLines || (rowView.compact ? 1 : 2)
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
    Rectangle {
        objectName: "topLine"
        visible: rowView.showsTopLine
        width: parent.width
        height: 1
        color: BrannockTheme.border
    }
}
