import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// One line of the log viewer's list: a section's title, its issue line,
// its empty state, one record or its truncation note. A section's title
// stands apart from what is above it; the other lines keep a section's
// spacing.
Item {
    id: line
    required property int index
    required property string kind
    required property string source
    required property int recordIndex
    required property string text
    required property string event
    required property string meta
    required property string relatedID
    required property bool open
    property var view: null
    property var records: null
    property bool busy: false
    // Space on either side of the line's content.
    property real inset: 0
    implicitHeight: body.item ? body.item.implicitHeight + body.y : 0
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Loader {
        id: body
        x: line.inset
        y: line.kind === "title" ? BrannockSpace.xl : BrannockSpace.m
        width: line.width - 2 * line.inset
        sourceComponent: line.kind === "title" ? titleLine
                       : line.kind === "issue" ? issueLine
                       : line.kind === "empty" ? emptyLine
                       : line.kind === "record" ? recordLine : truncatedLine
    }

    Component {
        id: titleLine
        BrannockText {
            role: "heading"
            text: line.text
        }
    }
    Component {
        id: issueLine
        TextEdit {
            objectName: "native-logs-" + line.source + "-issue"
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: BrannockType.meta
            color: BrannockTheme.warning
            text: line.text
        }
    }
    Component {
        id: emptyLine
        BrannockEmpty {
            objectName: "native-logs-" + line.source + "-empty"
            icon: "doc.text"
            title: line.tr("没有匹配的日志。")
        }
    }
    Component {
        id: truncatedLine
        BrannockText {
            role: "meta"
            wrapMode: Text.Wrap
            text: line.text
        }
    }
    Component {
        id: recordLine
        ColumnLayout {
            spacing: BrannockSpace.xs
            TextEdit {
                objectName: "native-logs-event-" + line.source + "-" + line.recordIndex
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: "monospace"
                font.pixelSize: BrannockType.meta.pixelSize
                color: BrannockTheme.ink
                text: line.event
            }
            TextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: BrannockType.meta
                color: BrannockTheme.secondary
                text: line.meta
            }
            BrannockQuietButton {
                objectName: "native-logs-related-" + line.relatedID
                visible: line.relatedID !== ""
                enabled: !line.busy
                text: line.relatedID
                font.family: "monospace"
                font.pixelSize: BrannockType.meta.pixelSize
                Accessible.name: line.relatedID
                Accessible.description: line.tr("查看关联日志")
                onClicked: line.view.showRelated(line.relatedID)
            }
            JSONTreeGroup {
                objectName: "native-logs-details-" + line.source + "-" + line.recordIndex
                Layout.fillWidth: true
                title: line.tr("详情")
                expanded: line.open
                onExpandedChanged: line.records.setOpen(line.index, expanded)
                content: Component {
                    JSONTree { node: line.view.recordTree(line.source, line.recordIndex) }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: BrannockTheme.border
            }
        }
    }
}
