import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelwick.Design

// One metric card: the value in the figure font (shrinking to 0.7 of its
// size before it elides), then the title, detail and comparison when
// there are any; details hold two lines and show their whole text on hover.
Item {
    id: card
    property var metric
    objectName: "native-review-metric-" + metric.id
    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.preferredWidth: 1
    implicitHeight: column.implicitHeight + 2 * BrannockSpace.m

    BrannockShape {
        anchors.fill: parent
        radius: BrannockRadius.container
        fillColor: BrannockTheme.surface
    }
    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: BrannockSpace.m
        spacing: BrannockSpace.s
        Text {
            Layout.fillWidth: true
            Layout.preferredHeight: BrannockType.figure.pixelSize * 1.3
            text: card.metric.value
            font: BrannockType.figure
            color: BrannockTheme.ink
            fontSizeMode: Text.Fit
            minimumPixelSize: Math.ceil(BrannockType.figure.pixelSize * 0.7)
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        BrannockText {
            visible: card.metric.title !== ""
            Layout.fillWidth: true
            role: "meta"
            text: card.metric.title
            elide: Text.ElideRight
        }
        Repeater {
            model: [card.metric.detail, card.metric.comparison]
            delegate: BrannockText {
                id: line
                required property string modelData
                visible: modelData !== ""
                Layout.fillWidth: true
                role: "meta"
                text: modelData
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                HoverHandler { id: hover }
                ToolTip.visible: hover.hovered && line.truncated
                ToolTip.text: modelData
            }
        }
    }
}
